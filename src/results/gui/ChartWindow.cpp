/*
 * Base of the three chart windows: it keeps the current look and the print and Word actions, wires
 * the two buttons to those actions, and reports an accepted close through the closed signal.
 * Actions and buttons may arrive in either order, and whichever comes second sets the buttons'
 * enabled state.
 */
#include "results/gui/ChartWindow.h"

#include <QCloseEvent>
#include <QPushButton>

namespace talvex {

ChartWindow::ChartWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
}

void ChartWindow::setLook(Look look)
{
    m_look = look;
    applyLook(look);
}

void ChartWindow::setPrintAction(Action action)
{
    m_print = std::move(action);
    if (m_printButton)
        m_printButton->setEnabled(bool(m_print));
}

void ChartWindow::setWordAction(Action action)
{
    m_word = std::move(action);
    if (m_wordButton)
        m_wordButton->setEnabled(bool(m_word));
}

void ChartWindow::attachActionButtons(QPushButton* print, QPushButton* word)
{
    m_printButton = print;
    m_wordButton = word;
    print->setEnabled(bool(m_print));
    word->setEnabled(bool(m_word));
    connect(print, &QPushButton::clicked, this, &ChartWindow::runPrint);
    connect(word, &QPushButton::clicked, this, &ChartWindow::runWord);
}

void ChartWindow::runPrint()
{
    if (m_print)
        m_print(*this);
}

void ChartWindow::runWord()
{
    if (m_word)
        m_word(*this);
}

void ChartWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Only an accepted close is reported, so a close that is ignored leaves the owner's state as
    // it was.
    if (event->isAccepted())
        emit closed();
}

} // namespace talvex
