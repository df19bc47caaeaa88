package varrow.iso.pictures;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;

/**
 * Pixels of an RGB picture, drawn directly into the image's int array: plain Java, so drawing
 * costs no native calls (which matters when the JVM checks every JNI call).
 */
final class Canvas {
    final BufferedImage image;
    final int width;
    final int height;
    private final int[] pixels;
    private int clipX0;
    private int clipY0;
    private int clipX1;
    private int clipY1;

    Canvas(int width, int height) {
        this.image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        this.width = width;
        this.height = height;
        this.pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        clip(0, 0, width, height);
    }

    /** Limits drawing to the rectangle [x, x + w) x [y, y + h). */
    void clip(int x, int y, int w, int h) {
        clipX0 = Math.max(0, x);
        clipY0 = Math.max(0, y);
        clipX1 = Math.min(width, x + w);
        clipY1 = Math.min(height, y + h);
    }

    void unclip() {
        clip(0, 0, width, height);
    }

    void set(int x, int y, int rgb) {
        if (x >= clipX0 && x < clipX1 && y >= clipY0 && y < clipY1) pixels[y * width + x] = rgb;
    }

    void fill(int x, int y, int w, int h, int rgb) {
        for (int j = Math.max(y, clipY0); j < Math.min(y + h, clipY1); j++) {
            for (int i = Math.max(x, clipX0); i < Math.min(x + w, clipX1); i++) pixels[j * width + i] = rgb;
        }
    }

    /** A straight line of the given thickness, centred on the line from (x0, y0) to (x1, y1). */
    void line(float x0, float y0, float x1, float y1, int thickness, int rgb) {
        int steps = (int) Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)));
        for (int k = 0; k <= steps; k++) {
            float f = steps == 0 ? 0 : k / (float) steps;
            int x = Math.round(x0 + f * (x1 - x0) - thickness / 2f);
            int y = Math.round(y0 + f * (y1 - y0) - thickness / 2f);
            fill(x, y, thickness, thickness, rgb);
        }
    }

    /** A filled disc, or only its rim when filled is false. */
    void disc(float cx, float cy, float r, boolean filled, int rgb) {
        for (int y = (int) Math.floor(cy - r); y <= (int) Math.ceil(cy + r); y++) {
            for (int x = (int) Math.floor(cx - r); x <= (int) Math.ceil(cx + r); x++) {
                float dx = x + 0.5f - cx;
                float dy = y + 0.5f - cy;
                float d = (float) Math.sqrt(dx * dx + dy * dy);
                if (d <= r && (filled || d > r - 1.2f)) set(x, y, rgb);
            }
        }
    }
}
