#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace preview {

// Draws `image` into `target` as a nine-patch with insets in image pixels:
// the corners unscaled, the edges stretched along their length, the centre
// both ways. All insets 0: the image stretched whole. Insets that do not fit
// the image or the target are shrunk until they do; negative ones count as 0.
void DrawNinePatch(QPainter& painter, const QImage& image, const QRect& target, int top, int left,
                   int bottom, int right);

} // namespace preview
