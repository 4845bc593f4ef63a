// Prints what Windows itself reads in a program file: the strings of its
// version resource and how many icons it holds, one "name=value" a line,
// in UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts a null-terminated wide string to UTF-8. The first call, with no buffer, returns the
// size including the terminating null, so "abc" gives 4 and the string is made 3 bytes long; the
// second call then writes the text and its null into it. A size of 0 (failure) or 1 (empty text)
// gives an empty string.
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane_win_file_info PROGRAM\n");
        return 2;
    }
    const wchar_t *path = argv[1];
    // An index of -1 with no arrays makes ExtractIconExW return the number of icons in the file
    // instead of extracting any.
    std::printf("icons=%u\n", ExtractIconExW(path, -1, nullptr, nullptr, 0));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<char> info(size);
    // A file with no version resource is a valid answer, not an error: it prints version=none and
    // exits 0.
    if (!size || !GetFileVersionInfoW(path, 0, size, info.data())) {
        std::printf("version=none\n");
        return 0;
    }
    struct Translation {
        WORD language, codePage;
    } *translations = nullptr;
    UINT length = 0;
    // Only the first language and code page pair is used, and the string queries below are built
    // from it; a missing or short translation table exits with 1.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translations), &length)
        || length < sizeof(Translation))
        return 1;
    std::printf("language=%04x\n", translations->language);
    for (const wchar_t *name : {L"FileDescription", L"FileVersion", L"ProductName",
                                L"ProductVersion", L"OriginalFilename"}) {
        wchar_t query[128];
        // For example, language 0409 and code page 04b0 give the path
        // \StringFileInfo\040904b0\FileDescription.
        swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                 translations->codePage, name);
        wchar_t *value = nullptr;
        // Strings the resource lacks are skipped, so the output lists only the names present.
        if (VerQueryValueW(info.data(), query, reinterpret_cast<void **>(&value), &length))
            std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}
