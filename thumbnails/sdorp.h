#pragma once

#include <QWidget>

namespace korvane {

// The thumbnail window: the pictures of data1 to data4 side by side.
class sdorp : public QWidget {
    Q_OBJECT
public:
    explicit sdorp(QWidget *parent = nullptr);
    ~sdorp() override;

    void Form_Load();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace korvane
