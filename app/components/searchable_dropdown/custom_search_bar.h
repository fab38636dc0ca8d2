// The search field at the top (or bottom) of a dropdown's popup: a 40-high rounded box with a grey
// search icon and a frameless line edit reading "Search". It hands its text over only once the
// text has stayed unchanged for the settle delay, so a burst of keystrokes counts once.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QTimer;

namespace vantro {

class CustomSearchBar : public QWidget {
    Q_OBJECT
public:
    using SettledCallback = std::function<void(const QString &)>;

    explicit CustomSearchBar(SettledCallback onSettled, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    // The text size of the field (14 in the dropdowns).
    void setTextPixelSize(int size);
    bool isSettling() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void textEdited(const QString &text);

    SettledCallback m_onSettled;
    QLineEdit *m_edit;
    QTimer *m_settle;
    QString m_pending;
};

} // namespace vantro
