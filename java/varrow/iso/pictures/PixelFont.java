package varrow.iso.pictures;

import java.util.HashMap;
import java.util.Map;

/**
 * A 3 x 5 pixel font for the captions of the pictures. The demo draws its own letters so that it
 * needs no installed font (a headless JDK may have none).
 */
final class PixelFont {
    private PixelFont() {}

    static final int GLYPH_WIDTH = 3;
    static final int GLYPH_HEIGHT = 5;

    private static final String GLYPHS =
            "0 111101101101111 1 010110010010111 2 111001111100111 3 111001111001111 4 101101111001001 "
            + "5 111100111001111 6 111100111101111 7 111001001010010 8 111101111101111 9 111101111001111 "
            + "A 010101111101101 B 110101110101110 C 011100100100011 D 110101101101110 E 111100110100111 "
            + "F 111100110100100 G 011100101101011 H 101101111101101 I 111010010010111 J 001001001101010 "
            + "K 101101110101101 L 100100100100111 M 101111111101101 N 110101101101101 O 010101101101010 "
            + "P 110101110100100 Q 010101101110011 R 110101110101101 S 011100010001110 T 111010010010010 "
            + "U 101101101101111 V 101101101101010 W 101101111111101 X 101101010101101 Y 101101010010010 "
            + "Z 111001010100111 . 000000000000010 , 000000000010100 : 000010000010000 - 000000111000000 "
            + "/ 001001010100100 % 101001010100101 ( 010100100100010 ) 010001001001010 = 000111000111000 "
            + "+ 000010111010000";

    private static final Map<Character, Integer> BITS = new HashMap<>();

    static {
        String[] parts = GLYPHS.split(" ");
        for (int i = 0; i + 1 < parts.length; i += 2) {
            BITS.put(parts[i].charAt(0), Integer.parseInt(parts[i + 1], 2));
        }
    }

    /** Width in pixels of text drawn at the given scale. */
    static int width(String text, int scale) {
        return text.length() * (GLYPH_WIDTH + 1) * scale;
    }

    /** Draws text with its top-left corner at (x, y), each font pixel a scale x scale block. */
    static void draw(Canvas canvas, String text, int x, int y, int scale, int rgb) {
        for (char c : text.toUpperCase().toCharArray()) {
            Integer bits = BITS.get(c);
            if (bits != null) {
                for (int row = 0; row < GLYPH_HEIGHT; row++) {
                    for (int col = 0; col < GLYPH_WIDTH; col++) {
                        int bit = 14 - (row * GLYPH_WIDTH + col);
                        if ((bits >> bit & 1) != 0) canvas.fill(x + col * scale, y + row * scale, scale, scale, rgb);
                    }
                }
            }
            x += (GLYPH_WIDTH + 1) * scale;
        }
    }
}
