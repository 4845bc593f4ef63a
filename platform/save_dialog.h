#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace korvane::platform {

// The save-file dialog.
class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // The path the user chose, as chosen (no extension is added), or nothing
    // when the dialog was cancelled. `filter` is "description|pattern", with
    // more such pairs after further bars.
    virtual std::optional<QString> askSavePath(QWidget *window, const QString &title,
                                               const QString &filter,
                                               const QString &proposedPath) = 0;
};

// "ビットマップ(*.bmp)|*.bmp" in Qt's form: "ビットマップ(*.bmp)".
QString qtFileFilter(const QString &filter);

class QtSaveDialog final : public SaveDialog {
public:
    std::optional<QString> askSavePath(QWidget *window, const QString &title,
                                       const QString &filter,
                                       const QString &proposedPath) override;
};

} // namespace korvane::platform
