// The Wayland clipboard's rules and bookkeeping, without a compositor: which
// manager to bind, which mime type to read and which offers to let go (what
// it serves: test_offer.cpp).
#include "platform/wayland/data_control_rules.h"
#include "platform/wayland/offer_book.h"

#include <QTest>


using namespace korvane;
using namespace korvane::platform::wayland;

using Names = QList<QByteArray>;

// Registers DataControlKind with Qt's meta-type system so it can serve as a QTest data column and
// be compared by QCOMPARE.
Q_DECLARE_METATYPE(DataControlKind)

class WaylandRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the globals as the registry would announce them, each written "interface
    // version", with the manager kind and bound version chooseManager must give. The rows expect
    // ext to win over wlr in either order. A version above the highest expected is capped: wlr 5
    // binds 2 and ext 3 binds 1. Version 0 counts as not offered at all.
    void managerChoice_data()
    {
        QTest::addColumn<Names>("globals"); // "interface version"
        QTest::addColumn<DataControlKind>("kind");
        QTest::addColumn<quint32>("version");
        const auto none = DataControlKind::None, ext = DataControlKind::Ext,
                   wlr = DataControlKind::Wlr;

        QTest::newRow("GNOME: neither") << Names{"wl_seat 8", "wl_data_device_manager 3",
                                                       "zwp_primary_selection_device_manager_v1 1"}
                                        << none << 0u;
        QTest::newRow("sway 1.7 / KWin 5.27: wlr v2")
            << Names{"wl_seat 7", "zwlr_data_control_manager_v1 2"} << wlr << 2u;
        QTest::newRow("older wlroots: wlr v1, no primary selection")
            << Names{"zwlr_data_control_manager_v1 1"} << wlr << 1u;
        QTest::newRow("a newer wlr than korvane knows") << Names{"zwlr_data_control_manager_v1 5"}
                                                        << wlr << 2u;
        QTest::newRow("KWin 6.5: ext only") << Names{"ext_data_control_manager_v1 1"} << ext
                                            << 1u;
        // The wlr global comes first here, so a choice that took the first manager found would
        // fail this row.
        QTest::newRow("both: ext wins, whatever the order")
            << Names{"zwlr_data_control_manager_v1 2", "ext_data_control_manager_v1 1"}
            << ext << 1u;
        QTest::newRow("a newer ext than korvane knows") << Names{"ext_data_control_manager_v1 3"}
                                                        << ext << 1u;
        QTest::newRow("version 0 is no offer") << Names{"ext_data_control_manager_v1 0"}
                                               << none << 0u;
    }

    void managerChoice()
    {
        QFETCH(Names, globals);
        QFETCH(DataControlKind, kind);
        QFETCH(quint32, version);
        QList<Global> offered;
        // Splits each entry at its space; an entry without one would leave parts[1] out of range,
        // so every row must keep the "interface version" form.
        for (const QByteArray &global : globals) {
            const Names parts = global.split(' ');
            offered.append({parts[0], parts[1].toUInt()});
        }
        const ManagerChoice choice = chooseManager(offered);
        QCOMPARE(choice.kind, kind);
        QCOMPARE(choice.version, version);
        // offered() must agree with the kind: true for every kind but None.
        QCOMPARE(choice.offered(), kind != DataControlKind::None);
    }

    // The text column expects a charset=utf-8 type in any spelling first, then UTF8_STRING, then
    // text/plain, then STRING, and nothing when only other charsets are offered. The picture
    // column expects PNG or BMP ahead of other decodable types, and nothing when no offered type
    // is in the decodable list.
    void mimeTypeChoice_data()
    {
        QTest::addColumn<Names>("offered");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("picture");
        QTest::newRow("wl-copy text")
            << Names{"text/plain", "text/plain;charset=utf-8", "TEXT", "STRING", "UTF8_STRING"}
            << QByteArray("text/plain;charset=utf-8") << QByteArray();
        QTest::newRow("charset spelt otherwise") << Names{"text/plain", "text/plain; charset=UTF-8"}
                                                 << QByteArray("text/plain; charset=UTF-8")
                                                 << QByteArray();
        QTest::newRow("UTF8_STRING before plain text") << Names{"text/plain", "UTF8_STRING"}
                                                       << QByteArray("UTF8_STRING") << QByteArray();
        QTest::newRow("plain text only") << Names{"text/plain"} << QByteArray("text/plain")
                                         << QByteArray();
        QTest::newRow("Latin-1 only") << Names{"STRING"} << QByteArray("STRING") << QByteArray();
        QTest::newRow("another charset is not read as UTF-8")
            << Names{"text/plain;charset=iso-8859-1", "text/plain;charset=utf-16"} << QByteArray()
            << QByteArray();
        QTest::newRow("a browser's picture") << Names{"text/html", "image/png", "text/x-moz-url"}
                                             << QByteArray() << QByteArray("image/png");
        QTest::newRow("PNG and BMP before others")
            << Names{"image/jpeg", "image/bmp"} << QByteArray() << QByteArray("image/bmp");
        QTest::newRow("only a foreign picture format") << Names{"image/jpeg", "image/x-unknown"}
                                                       << QByteArray() << QByteArray("image/jpeg");
        QTest::newRow("undecodable picture format") << Names{"image/x-unknown"} << QByteArray()
                                                    << QByteArray();
        // Uri lists and file lists are neither text nor picture here, so both columns stay empty.
        QTest::newRow("files") << Names{"text/uri-list", "x-special/gnome-copied-files"}
                               << QByteArray() << QByteArray();
        QTest::newRow("text and picture at once")
            << Names{"image/png", "text/plain;charset=utf-8"} << QByteArray("text/plain;charset=utf-8")
            << QByteArray("image/png");
    }

    void mimeTypeChoice()
    {
        QFETCH(Names, offered);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, picture);
        QCOMPARE(pickTextMimeType(offered), text);
        // Every row gets the same decodable list, so a row's expected picture type must be
        // image/png, image/bmp or image/jpeg.
        QCOMPARE(pickPictureMimeType(offered, {"image/png", "image/bmp", "image/jpeg"}), picture);
    }

    // Each UTF-8 form decodes to the same string with CR LF intact, so decodeText leaves line
    // endings as they are; STRING is read as Latin-1, one byte per character, so byte e9 gives é.
    void textForms()
    {
        const QString text = QStringLiteral("日本語 é\r\n");
        for (const char *mimeType : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"}) {
            QCOMPARE(decodeText(mimeType, text.toUtf8()), text);
        }
        QCOMPARE(decodeText("STRING", QByteArray("caf\xe9")), QStringLiteral("café"));
    }

    // Offers as a data-control device introduces and names them. Steps:
    // "+A" introduces A, "sA"/"pA" names it the selection/primary selection,
    // "s-"/"p-" empties one; then the offers let go, in order, and what is
    // left as the selection and the primary selection.
    void offerBook_data()
    {
        QTest::addColumn<QByteArray>("steps");
        QTest::addColumn<QByteArray>("released");
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QByteArray>("primary");
        // Keeps each row on one line: name, steps, the letters let go in order, then the letter
        // left as selection and as primary selection, "-" meaning none.
        auto row = [](const char *name, QByteArray steps, QByteArray released,
                      QByteArray selection, QByteArray primary) {
            QTest::newRow(name) << steps << released << selection << primary;
        };
        row("a new selection lets the last go", "+A sA +B sB", "A", "B", "-");
        row("the clipboard emptied", "+A sA s-", "A", "-", "-");
        row("primary and clipboard apart", "+A sA +B pB +C sC +D pD", "AB", "C", "D");
        row("introduced together, named in turn", "+A +B sA pB", "", "A", "B");
        // A stays held by the primary selection after B replaces it as selection, so nothing is
        // let go; the next row then empties the primary and A goes.
        row("one offer for both, kept while either holds it", "+A sA pA +B sB", "", "B", "A");
        row("then let go by the other too", "+A sA pA +B sB p-", "A", "B", "-");
        // A was introduced but never named, and naming the later B lets it go.
        row("never named while a later one was", "+A +B sB", "A", "B", "-");
        // Emptying an already empty selection lets nothing go, and A, still unnamed, can be named
        // afterwards.
        row("an empty clipboard keeps the offer still to be named", "+A s- sA", "", "A", "-");
        // X has a handle but was never introduced: naming it lets A go and leaves the selection
        // empty, and clear never returns X.
        row("naming an offer never introduced", "+A sA sX", "A", "-", "-");
        row("a storm of changes", "+A sA +B sB +C sC +D sD", "ABC", "D", "-");
    }

    void offerBook()
    {
        QFETCH(QByteArray, steps);
        QFETCH(QByteArray, released);
        QFETCH(QByteArray, selection);
        QFETCH(QByteArray, primary);
        // Handles are the addresses of the letters in this string.
        static const char letters[] = "ABCDX";
        // Maps a letter to its own address inside letters, giving each letter a distinct, stable
        // handle; '-' and letters not in the string give nullptr.
        auto handle = [](char letter) -> OfferBook::Handle {
            const char *found = std::strchr(letters, letter);
            return letter != '-' && found ? const_cast<char *>(found) : nullptr;
        };
        // Turns a handle back into its letter and nullptr into '-', the spelling the expected
        // columns use for none.
        auto name = [](OfferBook::Handle h) { return h ? *static_cast<char *>(h) : '-'; };

        OfferBook book;
        QByteArray let, introduced;
        // Each step is exactly two characters: an action and a letter.
        for (const QByteArray &step : steps.split(' ')) {
            QList<OfferBook::Handle> done;
            if (step[0] == '+') {
                book.introduce(handle(step[1]));
                // Records introductions in order; the final comparison sorts only what was let go,
                // so rows must introduce their letters in alphabetical order.
                introduced += step[1];
            } else if (step[0] == 's') {
                done = book.setSelection(handle(step[1]));
            } else {
                done = book.setPrimary(handle(step[1]));
            }
            // What setSelection or setPrimary returns is the offers that step lets go, appended in
            // the order returned.
            for (OfferBook::Handle h : done)
                let += name(h);
        }
        QCOMPARE(let, released);
        QCOMPARE(QByteArray(1, name(book.selection())), selection);
        QCOMPARE(QByteArray(1, name(book.primary())), primary);
        // What is left goes at the end: every offer is let go exactly once.
        QByteArray all = let;
        // clear hands back the offers still held; joined with those let go earlier, each
        // introduced offer must appear exactly once, so a double or missed release fails the
        // comparison.
        for (OfferBook::Handle h : book.clear())
            all += name(h);
        std::sort(all.begin(), all.end());
        QCOMPARE(all, introduced);
    }

    // A hostile owner listing endless or endlessly long types costs bounded memory.
    void offerMimeTypesAreBounded()
    {
        // The offer's handle is the address of a local int; any distinct pointer serves.
        int offer = 0;
        OfferBook book;
        book.introduce(&offer);
        book.addMimeType(&offer, "text/plain");
        book.addMimeType(&offer, "text/plain"); // once
        // One byte past maxMimeTypeLength is dropped, as is the empty type on the next line.
        book.addMimeType(&offer, QByteArray(maxMimeTypeLength + 1, 'x'));
        book.addMimeType(&offer, QByteArray());
        // Adds ten times the cap of fresh types; only maxMimeTypes are kept in all, and the
        // earliest, text/plain, is not pushed out by the flood.
        for (int i = 0; i < 10 * maxMimeTypes; ++i)
            book.addMimeType(&offer, "application/x-" + QByteArray::number(i));
        const Names types = book.mimeTypes(&offer);
        QCOMPARE(types.size(), maxMimeTypes);
        QCOMPARE(types.first(), QByteArray("text/plain"));
        int stranger = 0;
        book.addMimeType(&stranger, "text/plain"); // never introduced: ignored
        QVERIFY(book.mimeTypes(&stranger).isEmpty());
    }
};

// Builds a main that runs the tests without a GUI application; the moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(WaylandRulesTest)
#include "test_wayland_rules.moc"
