// The viewer with long texts: how long the window is blocked when it opens a
// 20 MB text of many lines, a 2 MB text on one line and a 50 MB text on one
// line, and by the first edit, copy, save and send after that; the memory
// the open and the first edit add; how long closing takes. Three runs of
// each, min / median / max, against a memcpy of the text's bytes measured in
// the same run.
#include "app/forms.h"
#include "controls/text_box.h"
#include "main_window/cont.h"
#include "platform/file_output.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "viewer/dorp.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <vector>

using namespace korvane;

namespace {

// The bytes the program holds from malloc, in its arenas and in mappings of
// their own: unlike the resident size, not lowered by memory that an
// earlier run freed and this one reuses.
qint64 allocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Lines of mixed Japanese and ASCII, CR LF between them, up to `bytes` of UTF-8.
QString manyLines(qint64 bytes)
{
    QString text;
    qint64 size = 0;
    for (int n = 0; size < bytes; ++n) {
        const QString line = QStringLiteral("%1 日本語のテキストと ASCII の混じった行 lorem ipsum dolor sit amet\r\n")
                                 .arg(n, 7, 10, QLatin1Char('0'));
        text += line;
        size += line.toUtf8().size();
    }
    return text;
}

QString oneLine(qint64 bytes)
{
    const QString piece = QStringLiteral("lorem ipsum dolor sit amet, consectetur 日本語 adipiscing elit ");
    const qint64 pieceBytes = piece.toUtf8().size();
    QString text;
    text.reserve(qsizetype(bytes / pieceBytes + 1) * piece.size());
    for (qint64 size = 0; size < bytes; size += pieceBytes)
        text += piece;
    return text;
}

// Lets the window handle what the step posted and paints the viewer, as the
// event loop would before the user sees the result.
void settle(dorp &viewer)
{
    QCoreApplication::processEvents();
    viewer.repaint();
    viewer.Text1->viewport()->repaint();
}

template <typename F> double seconds(F &&step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Figures {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string &name, double value) { values[name].push_back(value); }
};

void print(const char *title, const Figures &figures, double memcpySeconds, qint64 textBytes)
{
    std::printf("\n%s (text %.1f MB; memcpy of its UTF-16 %.1f ms)\n", title, double(textBytes) / 1e6,
                memcpySeconds * 1e3);
    for (const auto &[name, values] : figures.values) {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        if (name.rfind("memory", 0) == 0)
            std::printf("  %-22s %8.1f / %8.1f / %8.1f MB   %.2f x the text's bytes\n", name.c_str(),
                        sorted.front() / 1e6, median / 1e6, sorted.back() / 1e6,
                        median / double(textBytes));
        else
            std::printf("  %-22s %8.1f / %8.1f / %8.1f ms   %.1f x memcpy\n", name.c_str(),
                        sorted.front() * 1e3, median * 1e3, sorted.back() * 1e3,
                        median / memcpySeconds);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); // offscreen warns of every raise()
    QTemporaryDir dir;
    testing::FakeServices fakes = testing::FakeServices::install();
    platform::services().files = std::make_unique<platform::DiskFileOutput>();
    fakes.saveDialog->answer = dir.filePath(QStringLiteral("saved.txt"));
    cont &main = app::mainWindow();
    main.show();
    main.Check1->setChecked(false); // no monitor ticks in the figures

    const struct {
        const char *title;
        QString text;
    } cases[] = {{"20 MB of lines", manyLines(20'000'000)},
                 {"2 MB on one line", oneLine(2'000'000)},
                 {"50 MB on one line", oneLine(50'000'000)}};

    for (const auto &c : cases) {
        const qint64 textBytes = c.text.toUtf8().size();
        Figures figures;
        double memcpySeconds = 1e9;
        for (int run = 0; run < 3; ++run) {
            {
                std::vector<char> copy(size_t(c.text.size()) * 2);
                memcpySeconds = std::min(memcpySeconds, seconds([&] {
                    std::memcpy(copy.data(), c.text.constData(), copy.size());
                }));
            }
            main.Text2->setContent(c.text);
            const qint64 before = allocatedBytes();
            figures.add("open", seconds([&] {
                main.Text2_DblClick();
                settle(app::viewer());
            }));
            dorp &viewer = app::viewer();
            figures.add("memory after open", double(allocatedBytes() - before));
            const qsizetype middle = c.text.size() / 2;
            figures.add("first edit", seconds([&] {
                viewer.Text1->setSelection(middle, middle);
                QTest::keyClick(viewer.Text1, Qt::Key_X);
                settle(viewer);
            }));
            figures.add("memory after an edit", double(allocatedBytes() - before));
            figures.add("copy", seconds([&] {
                viewer.Command1_Click();
                settle(viewer);
            }));
            figures.add("save", seconds([&] {
                viewer.Command5_Click();
                settle(viewer);
            }));
            figures.add("send", seconds([&] {
                viewer.Command2_Click();
                settle(viewer);
            }));
            if (!fakes.notices->shown.isEmpty())
                std::printf("notice: %s\n", qPrintable(fakes.notices->shown.takeLast()));

            // Closing a viewer that holds an edited copy of its own.
            main.Text2->setContent(c.text);
            main.Text2_DblClick();
            QTest::keyClick(app::viewer().Text1, Qt::Key_X);
            settle(app::viewer());
            figures.add("close", seconds([&] {
                app::viewer().close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }));
            main.Text2->setContent(QString());
            fakes.clipboard->clear();
        }
        print(c.title, figures, memcpySeconds, textBytes);
    }
    std::printf("\ngoals: open <= 1 s (2 MB one line: <= 0.2 s), memory <= 4 x the text's bytes, "
                "close <= 0.2 s\n");

    main.close();
    app::releaseMainWindow();
    platform::releaseServices();
    return 0;
}
