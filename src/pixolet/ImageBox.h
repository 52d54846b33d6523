// Pixolet: the image box inside the control. It shows one picture stretched
// over its inside and draws the control's border.
#pragma once

#include <QFrame>
#include <QImage>

class ImageBox : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QImage Picture READ picture)
    Q_PROPERTY(int Appearance READ appearance)
    Q_PROPERTY(int BorderStyle READ borderStyle)
public:
    explicit ImageBox(QWidget* parent);

    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);

    // 0 flat, 1 three-dimensional.
    int appearance() const { return m_appearance; }
    void setAppearance(int value);
    // 0 none, 1 fixed single.
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFrame();

    QImage m_picture;
    // The picture reduced to the size it is drawn at, made when first
    // drawn: a camera picture is not scaled anew, whole, at every paint.
    QImage m_shown;
    QSize m_shownFor;
    int m_appearance = 1;
    int m_borderStyle = 1;
};
