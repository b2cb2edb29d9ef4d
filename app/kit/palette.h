#pragma once

#include <QColor>

// The app's colours, by name: screens use these, never a written-out colour.
namespace ovrin::palette {

// 0xAARRGGBB as a colour, at compile time (the same colour QColor::fromRgba gives).
constexpr QColor rgba(quint32 argb)
{
    return QColor(QColor::Rgb, ushort(((argb >> 24) & 0xFF) * 0x101), ushort(((argb >> 16) & 0xFF) * 0x101),
                  ushort(((argb >> 8) & 0xFF) * 0x101), ushort((argb & 0xFF) * 0x101));
}

// `c` with its alpha set to `alpha` (0 … 255).
inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Ink and paper.
inline constexpr QColor ink = rgba(0xFF1E1B2E);
inline constexpr QColor inkSoft = rgba(0xFF3A3550);
inline constexpr QColor night = rgba(0xFF2C2842); // dark cards: the large note, the quick box
inline constexpr QColor muted = rgba(0xFF5B5670);
inline constexpr QColor faded = rgba(0xFF8E88A8);
inline constexpr QColor paper = rgba(0xFFF4F1FF);
inline constexpr QColor white = rgba(0xFFFFFFFF);
inline constexpr QColor black = rgba(0xFF000000); // washes over the platform's own controls
inline constexpr QColor transparent = rgba(0x00000000);

// Violets, from deep to pale.
inline constexpr QColor deepViolet = rgba(0xFF4B2FD6);
inline constexpr QColor violet = rgba(0xFF6D4AFF);
inline constexpr QColor brightViolet = rgba(0xFF8B6DFF);
inline constexpr QColor greyViolet = rgba(0xFF9C95B8);  // quiet figures and rings
inline constexpr QColor lilac = rgba(0xFFB4A4FF);
inline constexpr QColor dashViolet = rgba(0xFFB7AEDB);  // dashed guides and light borders
inline constexpr QColor hintViolet = rgba(0xFFB9B3D1);  // placeholder text in the outline
inline constexpr QColor wisteria = rgba(0xFFC9BEF5);    // the send key while there is nothing to send
inline constexpr QColor keyText = rgba(0xFFCFC8EA);
inline constexpr QColor line = rgba(0xFFD6D0EC);
inline constexpr QColor selection = rgba(0xFFD9CFFF);   // selected text
inline constexpr QColor lavender = rgba(0xFFE3DBFF);
inline constexpr QColor mist = rgba(0xFFE4DFF5);
inline constexpr QColor hoverViolet = rgba(0xFFE9E3FF); // rows under the pointer
inline constexpr QColor selectViolet = rgba(0xFFEDE7FF); // selected rows
inline constexpr QColor paleViolet = rgba(0xFFEEE9FF);
inline constexpr QColor whiteViolet = rgba(0xFFFAF8FF);

// The keyboard's focus mark: a deep ring with a white rim inside it, so that
// one of the two stands out on paper and on the dark cards alike.
inline constexpr QColor focusRing = rgba(0xFF4B2FD6);
inline constexpr QColor focusRim = rgba(0xFFFFFFFF);

// Greens.
inline constexpr QColor darkGreen = rgba(0xFF0B5A35);
inline constexpr QColor leaf = rgba(0xFF0B8A4F);
inline constexpr QColor green = rgba(0xFF3FBF7F);
inline constexpr QColor mint = rgba(0xFF8EE3B5);
inline constexpr QColor softMint = rgba(0xFFB8ECD0);
inline constexpr QColor paleMint = rgba(0xFFD6F7E5); // food cards and days under their goal
inline constexpr QColor paleGreen = rgba(0xFFD7F5E5);

// Yellows.
inline constexpr QColor olive = rgba(0xFF7A5C00);
inline constexpr QColor mustard = rgba(0xFFE8C547);
inline constexpr QColor yellow = rgba(0xFFFFD43B);
inline constexpr QColor paleYellow = rgba(0xFFFFF3A8); // notes and the current period
inline constexpr QColor butter = rgba(0xFFFFF6CC);
inline constexpr QColor cream = rgba(0xFFFFFBF2);

// Oranges and browns.
inline constexpr QColor darkBrown = rgba(0xFF6B2A00);
inline constexpr QColor brown = rgba(0xFF8A3300);
inline constexpr QColor flame = rgba(0xFFFF7A1A);
inline constexpr QColor orange = rgba(0xFFFF8A3D);
inline constexpr QColor melon = rgba(0xFFFFB07A);
inline constexpr QColor tan = rgba(0xFFF2B48A);
inline constexpr QColor apricot = rgba(0xFFFFC096);
inline constexpr QColor peach = rgba(0xFFFFD6B8);
inline constexpr QColor paleOrange = rgba(0xFFFFE3CF);
inline constexpr QColor paleApricot = rgba(0xFFFFF2E8); // training cards

// Reds and pinks.
inline constexpr QColor red = rgba(0xFFC2412D);       // failures
inline constexpr QColor closeRed = rgba(0xFFE81123);  // the window's close button under the pointer
inline constexpr QColor tomato = rgba(0xFFFF6B4A);    // confirming a removal
inline constexpr QColor coral = rgba(0xFFFF8F7A);
inline constexpr QColor plum = rgba(0xFF9E1F52);
inline constexpr QColor rose = rgba(0xFFE77FA6);
inline constexpr QColor pink = rgba(0xFFFFC7DE);

} // namespace ovrin::palette
