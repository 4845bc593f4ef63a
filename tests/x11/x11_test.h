#pragma once

// The X clipboard's classes against a private X server: one Xvfb for the
// whole test program, this process's DISPLAY pointing at it, so that every
// connection the classes open goes there.

#include "tests/support/x_session.h"

#include <QCoreApplication>
#include <QTest>

namespace korvane::testing {

inline XSession *&theXSession()
{
    static XSession *session = nullptr;
    return session;
}

inline XSession &xSession() { return *theXSession(); }

// Points this process's connections at `session` while it lives.
class UseDisplay {
public:
    explicit UseDisplay(const XSession &session) : m_previous(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", session.display().toLocal8Bit());
    }
    ~UseDisplay() { qputenv("DISPLAY", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace korvane::testing

#define KORVANE_X11_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        korvane::testing::XSession session;                                                        \
        if (!session.isRunning())                                                                  \
            return 2;                                                                              \
        korvane::testing::theXSession() = &session;                                                \
        korvane::testing::UseDisplay display(session);                                             \
        QCoreApplication application(argc, argv);                                                  \
        TestObject test;                                                                           \
        const int status = QTest::qExec(&test, argc, argv);                                        \
        korvane::testing::theXSession() = nullptr;                                                 \
        return status;                                                                             \
    }
