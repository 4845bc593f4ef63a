// Takes the Windows clipboard with a text and a PNG picture it promises to
// render when asked (delayed rendering), and never does, as a hung program
// would. Prints "ready" once it owns the clipboard; runs until it is ended.
//   --frozen        takes no message at all, like a program stuck in a loop
//   --stuck-render  takes messages, but the request to render never returns
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_RENDERFORMAT || message == WM_RENDERALLFORMATS)
        Sleep(INFINITE);
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int main(int argc, char **argv)
{
    const bool frozen = argc == 2 && std::strcmp(argv[1], "--frozen") == 0;
    const bool stuck = argc == 2 && std::strcmp(argv[1], "--stuck-render") == 0;
    if (!frozen && !stuck) {
        std::fprintf(stderr, "usage: %s --frozen | --stuck-render\n", argv[0]);
        return 2;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"korvane-silent-owner";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, windowClass.hInstance, nullptr);
    if (!window || !OpenClipboard(window)) {
        std::fprintf(stderr, "cannot take the clipboard\n");
        return 1;
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    SetClipboardData(RegisterClipboardFormatW(L"PNG"), nullptr);
    CloseClipboard();
    std::printf("ready\n");
    std::fflush(stdout);
    if (frozen)
        Sleep(INFINITE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
