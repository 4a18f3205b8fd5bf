#pragma once
// The onboarding window's background: a soft 3 × 3 mesh of colours, warm towards a raised
// centre and cool towards the top right, in a light and a dark variant. Qt has no mesh
// gradient, so the nine colours are interpolated smoothly (bicubic over the grid, the
// centre row bent up where its point is raised) into an image made once per size and scheme.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>

namespace OnboardingBackground {

struct MeshPoint
{
    double x, y;   // 0 to 1 across and down the window
    QColor color;
};
using Mesh = std::array<MeshPoint, 9>; // row by row

const Mesh &mesh(bool dark);
// The colour at (x, y), each 0 to 1.
QColor colorAt(const Mesh &mesh, double x, double y);
QImage render(const QSize &size, bool dark);

} // namespace OnboardingBackground

// Paints the mesh behind its children, following the palette's light or dark scheme.
class MeshBackground : public QWidget
{
    Q_OBJECT

public:
    explicit MeshBackground(QWidget *parent = nullptr);
    bool isDark() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QImage m_image;
    bool m_imageDark = false;
};
