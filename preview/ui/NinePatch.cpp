/*
 * Draws an image into a rectangle as a three-by-three grid, with fixed-size corners and stretched
 * edges and centre. The insets are first clamped and shrunk so that each pair fits both the image
 * and the target. Then four source and four destination coordinates on each axis define the nine
 * cells.
 */
#include "preview/ui/NinePatch.h"

#include <QPainter>
#include <algorithm>

namespace preview {

namespace {

// Shrinks a pair of insets so that together they fit `length`.
void Fit(int& first, int& second, int length) {
    // Negative insets become 0. When a pair is too long, both are scaled by the same factor and
    // truncated. For example, 30 and 20 in a length of 40 scale by 0.8 to 24 and 16.
    first = std::max(0, first);
    second = std::max(0, second);
    if (first + second > length) {
        const double scale = static_cast<double>(length) / (first + second);
        first = static_cast<int>(first * scale);
        second = static_cast<int>(second * scale);
    }
}

} // namespace

void DrawNinePatch(QPainter& painter, const QImage& image, const QRect& target, int top, int left,
                   int bottom, int right) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    if (top <= 0 && left <= 0 && bottom <= 0 && right <= 0) {
        painter.drawImage(target, image);
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Fitting to the smaller of the image and target sizes keeps the source slices inside the
    // image and stops the destination corners from overlapping.
    Fit(left, right, std::min(w, target.width()));
    Fit(top, bottom, std::min(h, target.height()));
    const int sx[4] = {0, left, w - right, w};
    const int sy[4] = {0, top, h - bottom, h};
    const int dx[4] = {target.left(), target.left() + left, target.left() + target.width() - right,
                       target.left() + target.width()};
    const int dy[4] = {target.top(), target.top() + top, target.top() + target.height() - bottom,
                       target.top() + target.height()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect source(sx[column], sy[row], sx[column + 1] - sx[column],
                               sy[row + 1] - sy[row]);
            const QRect destination(dx[column], dy[row], dx[column + 1] - dx[column],
                                    dy[row + 1] - dy[row]);
            // Cells with no width or height, such as those next to a zero inset, are skipped.
            if (!source.isEmpty() && !destination.isEmpty()) {
                painter.drawImage(destination, image, source);
            }
        }
    }
}

} // namespace preview
