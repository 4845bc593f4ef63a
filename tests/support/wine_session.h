#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace korvane::testing {

// A Wine prefix of a test program's own, made once (wineboot takes about
// 15 s) and shared by its test cases; each case ends the prefix's programs
// (endPrograms()) so that the next one starts Wine afresh in its own X
// server.
class WinePrefix {
public:
    WinePrefix();
    ~WinePrefix(); // ends every program still running in the prefix
    WinePrefix(const WinePrefix &) = delete;
    WinePrefix &operator=(const WinePrefix &) = delete;

    bool isReady() const { return m_ready; }
    QString path() const { return m_dir.path(); }
    // What Windows programs of this prefix run with, added to `env`: the
    // prefix, quiet Wine, and no Qt platform chosen for Linux.
    void apply(QProcessEnvironment &env) const;
    QProcessEnvironment environment(const QProcessEnvironment &base) const;
    // Ends every Windows program of the prefix, Wine's own services too.
    void endPrograms() const;

    // The path under which Windows programs see a Linux path.
    static QString windowsPath(const QString &path);

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

} // namespace korvane::testing
