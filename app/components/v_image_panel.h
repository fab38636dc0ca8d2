// The picture panel of the record editors (250 across), round (suppliers) or a square with corners
// of radius 20 (products): a progress indicator while the picture is being picked or sent; the
// picture, covering the panel, with an "Edit" strip at the bottom; a broken-picture mark with the
// strip when the stored picture could not be loaded; or, without one, an image icon, "Add Image"
// and "Click to browse or drag to upload". A tap asks for a pick.
#pragma once

#include <QAbstractButton>
#include <QImage>

namespace vantro {

class VBusyIndicator;

class VImagePanel : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 250;
    enum class Shape { round, roundedSquare };

    // The panel is named `name` and its progress indicator `name` + "Busy".
    VImagePanel(Shape shape, const QString &name, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Shows the picture ("Edit" strip) or, for a null picture with hasPicture, an empty panel with
    // the strip while the picture is still on its way.
    void setPicture(const QImage &picture, bool hasPicture);
    // The stored picture could not be loaded or read: the broken-picture mark with the strip.
    void setBroken();
    bool showsPlaceholder() const { return !m_hasPicture; }
    bool showsBroken() const { return m_broken; }

    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    bool m_busy = false;
    bool m_hasPicture = false;
    bool m_broken = false;
    QImage m_picture;
    VBusyIndicator *m_indicator = nullptr;
};

} // namespace vantro
