#pragma once
#include <QFrame>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace talvex {

struct AppContext;

// Frame1: shows one item text by its number, lets it be corrected in place
// and saves it.
class ItemTextPanel : public QFrame {
    Q_OBJECT
public:
    ItemTextPanel(AppContext& ctx, QWidget* parent);

    // Shows the panel on item 1.
    void open();
    // Drops an unsaved edit, hides the panel and goes back to item 1.
    void closeEditor();
    // The item shown, 0 when the number in the box has no item.
    int shownItem() const { return m_item; }

    QLineEdit* text20 = nullptr;      // item number
    QLabel* skinLabel7 = nullptr;
    QPlainTextEdit* text19 = nullptr; // item text
    QPushButton* command11 = nullptr; // previous
    QPushButton* command12 = nullptr; // next
    QPushButton* command16 = nullptr; // save
    QPushButton* command15 = nullptr; // close

private:
    void onNumberChanged(const QString& text);
    void showItem(const QString& number);
    void step(int delta);
    void save();

    AppContext& m_ctx;
    int m_item = 0;
};

} // namespace talvex
