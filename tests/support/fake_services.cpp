/*
 * Doubles of korvane's platform services that record what they are asked and can be made to fail
 * by throwing PlatformError, plus generators of test pictures. FakeServices::install() creates one
 * of each and hands them to platform::services(), whose members take them over through reset(), so
 * the returned raw pointers stay usable until those services are released. FakeClipboard answers
 * every query from its held optionals, and its secret flag makes the queries answer as if the
 * clipboard were empty.
 */
#include "tests/support/fake_services.h"

#include "app/inspection.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <QRandomGenerator>

namespace korvane::testing {

// Every clipboard operation passes through here first, so `calls` records even the operations made
// to fail; a failing operation throws before it reads or changes anything.
void FakeClipboard::enter(Op op)
{
    calls.append(op);
    if (failing.contains(op))
        throw platform::PlatformError(QStringLiteral("クリップボードを使用できません。"));
}

bool FakeClipboard::hasText()
{
    enter(Op::HasText);
    // A secret hides the content: with heldText "abc" and secret set, this gives false and text()
    // gives an empty string.
    return heldText.has_value() && !secret;
}

bool FakeClipboard::hasPicture()
{
    enter(Op::HasPicture);
    return heldPicture.has_value() && !secret;
}

QString FakeClipboard::text()
{
    enter(Op::Text);
    return secret ? QString() : heldText.value_or(QString());
}

QImage FakeClipboard::picture()
{
    enter(Op::Picture);
    return secret ? QImage() : heldPicture.value_or(QImage());
}

void FakeClipboard::arrive(std::optional<QString> text, std::optional<QImage> picture,
                           const QString &refusal)
{
    hold(std::move(text), std::move(picture));
    heldRefusal = refusal;
    pending = false;
    Q_EMIT readingArrived();
}

void FakeClipboard::put(const QString &text, const QImage &picture)
{
    enter(Op::Put);
    secret = false;
    // Text is offered when it is given, or when there is no picture either: put("", null image)
    // holds an empty text, while put("", picture) holds only the picture.
    const bool offerText = !text.isEmpty() || picture.isNull();
    heldText = offerText ? std::optional<QString>(text) : std::nullopt;
    heldPicture = picture.isNull() ? std::nullopt : std::optional<QImage>(picture);
    heldRefusal.clear();
}

void FakeClipboard::clear()
{
    enter(Op::Clear);
    // Putting content of one's own ends any secret held before.
    secret = false;
    heldText.reset();
    heldPicture.reset();
    heldRefusal.clear();
}

void FakeFileOutput::writeBytes(const QString &path, const QByteArray &bytes)
{
    if (fail)
        throw platform::PlatformError(QStringLiteral("「%1」を保存できませんでした。").arg(path));
    written[path] = bytes;
}

void FakeFileOutput::writeImage(const QString &path, const QImage &image, const char *)
{
    if (fail)
        throw platform::PlatformError(QStringLiteral("「%1」を保存できませんでした。").arg(path));
    images[path] = image;
}

void FakeLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    if (fail)
        throw platform::PlatformError(QStringLiteral("「%1」を起動できませんでした。").arg(program));
    started.append({program, arguments});
}

FakeServices FakeServices::install()
{
    FakeServices fakes{new FakeClipboard, new FakeNotices, new FakeSaveDialog,
                       new FakeFileOutput, new FakeLauncher};
    platform::Services &s = platform::services();
    s.clipboard.reset(fakes.clipboard);
    s.notices.reset(fakes.notices);
    s.saveDialog.reset(fakes.saveDialog);
    s.files.reset(fakes.files);
    s.launcher.reset(fakes.launcher);
    return fakes;
}

QImage patternImage(int width, int height, int seed)
{
    // Each channel steps by its own amount, wrapped to a byte: red by 7 per column, green by 13
    // per row, blue by 1 per column and 5 per row. With seed 0, pixel (1, 0) is (7, 0, 1) and
    // pixel (0, 1) is (0, 13, 5).
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7 + seed) & 0xff, (y * 13 + seed * 3) & 0xff, (x + y * 5) & 0xff);
    }
    return image;
}

QImage noisyPicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The same seed always gives the same pixels, so a failing case can be repeated.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), width);
    return image;
}

QString digestOf(const QImage &image) { return QString::fromLatin1(app::imageDigest(image)); }

} // namespace korvane::testing
