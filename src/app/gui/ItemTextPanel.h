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

private:
    void onNumberChanged(const QString& text);
    void showItem(const QString& number);
    void step(int delta);
    void save();

    AppContext& m_ctx;
    int m_item = 0;
    QLineEdit* m_number = nullptr;      // Text20: item number
    QLabel* m_numberCaption = nullptr;  // SkinLabel7
    QPlainTextEdit* m_text = nullptr;   // Text19: item text
    QPushButton* m_previous = nullptr;  // Command11
    QPushButton* m_next = nullptr;      // Command12
    QPushButton* m_save = nullptr;      // Command16
    QPushButton* m_close = nullptr;     // Command15
};

} // namespace talvex
