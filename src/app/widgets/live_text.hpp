#pragma once
// Texts that change with every simulated frame (times, counts, live values) without costing
// their window a layout pass each time: Qt lays a window out again whenever a child's text
// might have changed its size, unless the child has a fixed size.

#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;

namespace gatterbau {

// Holds a widget at its size hint as a fixed size, so that a new text of the same size costs its
// parents no layout pass; only a text of another size lays out again.
void holdSize(QWidget* widget);
// Sets a label's text when it changed, and holds the label's size.
void setLiveText(QLabel* label, const QString& text);

// Plain text wrapped at word boundaries to the width its layout gives it, drawn and sized as a
// QLabel with word wrap draws and sizes it. A new text asks for a layout pass only when it
// changes the size hints or the height at the current width.
class WrappedLiveText final : public QWidget {
    Q_OBJECT

public:
    explicit WrappedLiveText(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The size the text takes when wrapped at `width`; below 0 a width chosen as a label
    // chooses it.
    QSize sizeForWidth(int width) const;
    void measure();

    QString text_;
    QSize hint_;
    QSize minimumHint_;
};

}  // namespace gatterbau
