#include "thumbnails/sdorp.h"

#include "app/forms.h"
#include "app/icon.h"
#include "platform/twips.h"

namespace korvane {

namespace {
constexpr int clientWidth = 9030; // twips
constexpr int clientHeight = 2430;
} // namespace

sdorp::sdorp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sdorp"));
    setWindowTitle(QStringLiteral("サムネイル"));
    setWindowIcon(app::windowIcon());
    setFixedSize(platform::twipsSize(clientWidth, clientHeight));
}

sdorp::~sdorp() = default;

void sdorp::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    app::formClosed(this);
}

void sdorp::Form_Load() {}

} // namespace korvane
