#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace korvane::platform {

// The save-file dialog.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // The path the user chose, or nothing when the dialog was cancelled.
    // `filter` is in Qt's form, "Name (*.ext)".
    virtual std::optional<QString> askSavePath(QWidget *window, const QString &title,
                                               const QString &filter,
                                               const QString &proposedPath) = 0;
};

class QtSaveDialog final : public SaveDialog {
public:
    std::optional<QString> askSavePath(QWidget *window, const QString &title,
                                       const QString &filter,
                                       const QString &proposedPath) override;
};

} // namespace korvane::platform
