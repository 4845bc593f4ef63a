#include "platform/x11/text_decoder.h"

#include "platform/x11/clipboard_rules.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QStringList>

namespace korvane::platform::x11 {

namespace {

QString decodeCompoundText(const QByteArray &displayName, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    Display *display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return QString::fromLatin1(bytes);
    XTextProperty property;
    // The converter only reads the value.
    property.value = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
    property.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = static_cast<unsigned long>(bytes.size());
    char **list = nullptr;
    int count = 0;
    // Characters it cannot convert come back as a default character, with a
    // positive status: still the text, as near as it goes.
    const int status = Xutf8TextPropertyToTextList(display, &property, &list, &count);
    QString text;
    if (status < 0 || !list) {
        text = QString::fromLatin1(bytes);
    } else {
        // A NUL separates the pieces of a list; keep it, as it came.
        QStringList pieces;
        for (int i = 0; i < count; ++i)
            pieces << QString::fromUtf8(list[i]);
        text = pieces.join(QChar(0));
        XFreeStringList(list);
    }
    XCloseDisplay(display);
    return text;
}

} // namespace

QString decodeReceivedText(const QByteArray &displayName, const QByteArray &type,
                           const QByteArray &bytes)
{
    if (type == "COMPOUND_TEXT")
        return decodeCompoundText(displayName, bytes);
    return decodeText(type, bytes);
}

} // namespace korvane::platform::x11
