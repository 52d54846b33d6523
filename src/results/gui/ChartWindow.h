#pragma once
#include <QSize>
#include <QWidget>
#include <functional>

class QPushButton;

namespace talvex {

// What the three chart windows share: their two looks besides the screen
// look, the size of their picture in each look, and the print and Word
// buttons, whose work the report and export code hands in as actions.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    // Screen: as the user sees the window. Print and Export: white ground,
    // the level bands in greys, no buttons; they differ in what the picture
    // takes in (pictureSizeTwips).
    enum class Look { Screen, Print, Export };
    // What the print and Word buttons run; the window passes itself.
    using Action = std::function<void(ChartWindow&)>;

    explicit ChartWindow(QWidget* parent = nullptr);

    Look look() const { return m_look; }
    // Puts the window into a look; Look::Screen is the restore of the screen
    // look (RestoreChartForm). Nothing else of the window changes.
    void setLook(Look look);
    // The part of the client area a picture in this look takes, in twips,
    // from the top left corner.
    virtual QSize pictureSizeTwips(Look look) const = 0;

    // The print button (Cmdprint) and the Word button (Cmdword) run these.
    // A button without an action stays disabled.
    void setPrintAction(Action action);
    void setWordAction(Action action);

signals:
    // The window has closed (its exit button, Esc or the close box).
    void closed();

protected:
    // Each window gives its two buttons once they exist.
    void attachActionButtons(QPushButton* print, QPushButton* word);
    // The window applies a look to its own controls.
    virtual void applyLook(Look look) = 0;
    void closeEvent(QCloseEvent* event) override;

private:
    void runPrint();
    void runWord();

    Look m_look = Look::Screen;
    Action m_print;
    Action m_word;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_wordButton = nullptr;
};

} // namespace talvex
