#pragma once
#include <QDialog>
#include <QStringList>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace talvex {

// About: the program's name and credits as a looping scroll of four lines,
// two colour effects and a credit sentence that draws itself together.
class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);

    // One step of each animation (the timers call them; tests may too).
    void scrollTick();
    void colourTick();
    void creditTick();

    int lineCounter() const { return m_counter; }
    int labelTopTwips(int index) const { return m_top[index]; }
    QLabel* scrollLabel(int index) const { return m_labels[index]; }
    // The eleven places of the scrolling lines (7 to 10 stay empty).
    const QStringList& lines() const { return m_lines; }
    // The credit sentence in its spread-out form.
    static QString spreadCredit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeLabel(int index);
    int outerHeightTwips() const;

    QStringList m_lines;
    std::array<QLabel*, 4> m_labels{};
    std::array<int, 4> m_top{};
    std::array<int, 4> m_right{};
    int m_counter = 0;
    int m_colourIndex = 0;
    QString m_search, m_replacement;
    QLineEdit* m_credit = nullptr;
    QPushButton* m_exitButton = nullptr;
    QTimer* m_colourTimer = nullptr;
    QTimer* m_scrollTimer = nullptr;
    QTimer* m_creditTimer = nullptr;
};

} // namespace talvex
