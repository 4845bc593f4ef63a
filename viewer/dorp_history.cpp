// Undo and redo: of the picture's edits in picture mode, kept here; of the
// text's edits in text mode, kept by the text box.
#include "viewer/dorp.h"

#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "platform/guard.h"

#include <QPushButton>

namespace korvane {

namespace {
// Marks the viewer's own changes for as long as one runs.
class ChangingItself {
public:
    explicit ChangingItself(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~ChangingItself() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};
} // namespace

dorp::CanvasState dorp::Canvas() const { return {Picture1->picture(), Picture1->size()}; }

void dorp::EditPicture(const std::function<void()> &edit)
{
    const CanvasState before = Canvas();
    {
        ChangingItself own(changingItself);
        edit();
    }
    const CanvasState after = Canvas();
    if (after.picture.cacheKey() == before.picture.cacheKey() && after.size == before.size)
        return; // nothing changed: nothing to undo
    pictureHistory.push({before, after});
    UpdateHistoryButtons();
}

void dorp::ShowCanvas(const CanvasState &state)
{
    ChangingItself own(changingItself);
    Picture1->setPicture(state.picture); // the window fitting follows
    if (state.picture.isNull())
        Picture1->resize(state.size);
    Shape1->hide();
    setWindowTitle(plainCaption);
}

void dorp::Undo()
{
    platform::runHandler(this, [this] {
        if (Picture1->isHidden()) {
            ChangingItself own(changingItself);
            Text1->undo();
            return;
        }
        if (const auto step = pictureHistory.undo())
            ShowCanvas(step->before);
        UpdateHistoryButtons();
    });
}

void dorp::Redo()
{
    platform::runHandler(this, [this] {
        if (Picture1->isHidden()) {
            ChangingItself own(changingItself);
            Text1->redo();
            return;
        }
        if (const auto step = pictureHistory.redo())
            ShowCanvas(step->after);
        UpdateHistoryButtons();
    });
}

void dorp::ForgetHistory()
{
    pictureHistory.clear();
    Text1->clearHistory(); // updates the buttons
}

void dorp::UpdateHistoryButtons()
{
    const bool textMode = Picture1->isHidden();
    UndoButton->setEnabled(textMode ? Text1->canUndo() : pictureHistory.canUndo());
    RedoButton->setEnabled(textMode ? Text1->canRedo() : pictureHistory.canRedo());
}

} // namespace korvane
