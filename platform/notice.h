#pragma once

#include <QString>

class QWidget;

namespace korvane::platform {

// Tells the user about a failure without blocking the window.
class Notices {
public:
    virtual ~Notices() = default;
    virtual void show(QWidget *window, const QString &message) = 0;
};

// A modeless message box over the window.
class MessageBoxNotices final : public Notices {
public:
    void show(QWidget *window, const QString &message) override;
};

} // namespace korvane::platform
