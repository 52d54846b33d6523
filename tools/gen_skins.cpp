// Writes the 48 skins: each a Qt style sheet made from one row of the palette
// table below. Every row pairs a window colour with a text colour that reads
// well on it, so Persian text stays legible on every skin.
#include <QColor>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <QTextStream>

namespace {
struct Palette {
    const char* window;  // window background
    const char* text;    // text on the window
    const char* button;  // button face
    const char* accent;  // frames, selection, hover
};

// Twelve hues, each in four moods: light, soft, deep and dark.
const Palette kPalettes[48] = {
    {"#f4f6fb", "#1b2430", "#dfe6f3", "#3b6fd8"}, {"#e8eef9", "#16202c", "#c9d7f0", "#2c5cc5"},
    {"#2f4a7a", "#f5f7fb", "#3e5f98", "#9fc0ff"}, {"#1c2a44", "#e9eef7", "#2a3d60", "#7aa7ff"},
    {"#f3faf5", "#18281d", "#d8efe0", "#2e9a58"}, {"#e3f3e8", "#142219", "#c2e4cd", "#23804a"},
    {"#2d5e41", "#f3faf5", "#3a7753", "#a5e6bd"}, {"#1b3527", "#e8f5ec", "#285038", "#79d29c"},
    {"#fdf7ef", "#2e2113", "#f5e3c9", "#c77a1f"}, {"#f8ead6", "#2a1c0c", "#efd3aa", "#b36612"},
    {"#7a4f1e", "#fdf5ea", "#93622a", "#ffcf8f"}, {"#43290e", "#f8ecdc", "#5c3a16", "#f0b466"},
    {"#fbf3f6", "#2c1820", "#f1d9e2", "#c2407a"}, {"#f5e2ea", "#28141c", "#e9c2d2", "#a92f66"},
    {"#7b2f52", "#fcf2f6", "#934066", "#ffaed0"}, {"#3f1729", "#f7e7ee", "#58223b", "#f283b3"},
    {"#f6f4fc", "#211a33", "#e2dcf5", "#6a4fc9"}, {"#e9e3f8", "#1c152d", "#d0c5ef", "#5a3db5"},
    {"#4a3a82", "#f6f4fc", "#5c4b9a", "#c7b8ff"}, {"#261c47", "#ede9fa", "#372a63", "#a48dff"},
    {"#f1fafb", "#152629", "#d4eef1", "#1f93a3"}, {"#ddf1f4", "#112124", "#b9e2e8", "#187c8a"},
    {"#1f5f69", "#effafb", "#2a7681", "#9ae6f0"}, {"#103238", "#e5f5f7", "#1a4a52", "#6fd6e3"},
    {"#fbfaf1", "#29271a", "#efecd0", "#9a8b1c"}, {"#f3f0da", "#242210", "#e4dfb2", "#837614"},
    {"#5f5a22", "#fbfaf0", "#766f2d", "#efe38a"}, {"#33301a", "#f4f2e2", "#4a4626", "#d8cc6b"},
    {"#fcf4f2", "#2d1915", "#f3dbd5", "#c4502f"}, {"#f6e4df", "#291511", "#ecc8be", "#a84024"},
    {"#7d3424", "#fdf3f0", "#974331", "#ffb7a3"}, {"#401a12", "#f8e9e5", "#5a271c", "#f48d72"},
    {"#f5f5f5", "#202020", "#e0e0e0", "#5a5a5a"}, {"#e6e6e6", "#1a1a1a", "#cfcfcf", "#4a4a4a"},
    {"#4d4d4d", "#f5f5f5", "#636363", "#cfcfcf"}, {"#262626", "#ededed", "#3a3a3a", "#a8a8a8"},
    {"#f2f7fb", "#1a2530", "#d9e7f2", "#2a7bb8"}, {"#fff9e8", "#2b2410", "#f7e9b8", "#c49a12"},
    {"#eef7f1", "#1a2a20", "#d0e9da", "#3d8f63"}, {"#f9f1fb", "#281a2d", "#ebd6f1", "#8b3fa8"},
    {"#22313f", "#eef3f7", "#31475b", "#7fb7e6"}, {"#2b2b3a", "#efeff6", "#3c3c52", "#a9a9ff"},
    {"#fff4ec", "#2e1d12", "#fadcc6", "#d0662a"}, {"#eefaf7", "#142622", "#cdeee6", "#1f9479"},
    {"#f7f7ff", "#1e1e33", "#e0e0fb", "#4949c4"}, {"#3a2e28", "#f7f1ed", "#51413a", "#e0b89d"},
    {"#e9f1e4", "#1d2818", "#cfe1c4", "#5b8c3a"}, {"#123040", "#e6f1f7", "#1c4760", "#66c2f0"},
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    for (int i = 0; i < 48; ++i) {
        const Palette& p = kPalettes[i];
        const QColor window(p.window), text(p.text), button(p.button), accent(p.accent);
        const QColor field = window.lightness() > 128 ? QColor("#ffffff") : window.darker(130);
        QString sheet;
        QTextStream s(&sheet);
        s << "/* Talvex skin " << (i + 1) << " */\n"
          << "QWidget { background-color: " << window.name() << "; color: " << text.name() << "; }\n"
          << "QPushButton { background-color: " << button.name() << "; color: " << text.name()
          << "; border: 1px solid " << accent.name() << "; border-radius: 4px; padding: 3px 8px; }\n"
          << "QPushButton:hover { border: 2px solid " << accent.name() << "; }\n"
          << "QPushButton:disabled { color: " << (window.lightness() > 128 ? "#8a8a8a" : "#9a9a9a") << "; }\n"
          << "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QTableView, QListView { background-color: "
          << field.name() << "; color: " << text.name() << "; border: 1px solid " << accent.name()
          << "; selection-background-color: " << accent.name() << "; selection-color: "
          << (accent.lightness() > 140 ? "#000000" : "#ffffff") << "; }\n"
          << "QGroupBox, QFrame#panel { border: 1px solid " << accent.name() << "; border-radius: 4px; margin-top: 8px; }\n"
          // The title stands clear of the frame's rounded corner and side line,
          // padded for the letters' overhang (the fit of texts counts on it).
          << "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
             " padding: 0 2px; }\n"
          << "QHeaderView::section { background-color: " << button.name() << "; color: " << text.name() << "; }\n";
        // A skin cut short would pass unnoticed into every new data folder.
        QSaveFile f(QStringLiteral("%1/%2.skn").arg(dir).arg(i + 1));
        const QByteArray bytes = sheet.toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return 1;
    }
    return 0;
}
