// A link's look-ups of atoms against a private X server: names invented by
// the thousand do not grow what the link keeps, failures are not kept, and
// an atom that has gone from the cache is still named right.
#include "platform/x11/x_link.h"
#include "tests/x11/x11_test.h"

using namespace korvane;
using namespace korvane::platform::x11;

class XLinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookUpsStayBounded()
    {
        XLink link;
        QVERIFY(link.ok());
        const xcb_atom_t clipboard = link.atom("CLIPBOARD");
        QVERIFY(clipboard != XCB_NONE);

        // Numbers that are no atom: named by nothing, kept nowhere.
        QList<xcb_atom_t> invalid;
        for (xcb_atom_t id = 0x10000000; id < 0x10000000 + 256; ++id)
            invalid << id;
        for (const QByteArray &name : link.atomNames(invalid))
            QVERIFY(name.isEmpty());
        QCOMPARE(link.atomCache().size(), 1);

        // Fresh names, more than the cache holds, as an owner inventing them.
        const int count = int(AtomCache::defaultCapacity) * 3;
        QList<xcb_atom_t> fresh;
        for (int i = 0; i < count; ++i)
            fresh << link.atom("x-korvane-fresh-" + QByteArray::number(i));
        QCOMPARE(link.atomCache().size(), AtomCache::defaultCapacity);
        QCOMPARE(link.atomName(fresh.first()), QByteArray("x-korvane-fresh-0"));
        QCOMPARE(link.atomName(clipboard), QByteArray("CLIPBOARD"));
        const QList<QByteArray> names = link.atomNames(fresh.mid(0, 300));
        QCOMPARE(names.value(299), QByteArray("x-korvane-fresh-299"));
        QCOMPARE(link.atomCache().size(), AtomCache::defaultCapacity);
    }
};

KORVANE_X11_TEST_MAIN(XLinkTest)
#include "test_x11_link.moc"
