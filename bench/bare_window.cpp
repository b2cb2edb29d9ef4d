// The yardstick of bench/app_start_cpu.sh: a plain Qt Widgets window of the
// program's size that shows ordinary text in the default font (a heading, a
// paragraph, a field and a button), so that it starts the font system as any
// window with text does.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *heading = new QLabel(QStringLiteral("Monday, 14 December"));
    QFont large = heading->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    heading->setFont(large);
    column->addWidget(heading);
    auto *paragraph = new QLabel(QStringLiteral("Porridge with berries, a walk to the station, "
                                                "call the dentist about Thursday."));
    paragraph->setWordWrap(true);
    column->addWidget(paragraph);
    column->addWidget(new QLineEdit(QStringLiteral("Buy bread")));
    column->addWidget(new QPushButton(QStringLiteral("Add")));
    column->addStretch(1);
    window.setCentralWidget(content);
    window.resize(1280, 860);
    window.show();
    return app.exec();
}
