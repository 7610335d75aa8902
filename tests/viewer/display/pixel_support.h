/*
 * Pixel checks for tests that compare a rendered QImage with the grid's colours. PixelIs looks at
 * one position and describes a mismatch through ColourName, while CountPixels scans a whole
 * picture and returns a bare number.
 */
#pragma once
// Pixel checks for the signal grid tests that name the colours they find, so a failure reads
// "(7,40) is fail blue, expected reference grey" instead of two numbers.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QImage>

#include "viewer/display/signal_grid_geometry.h"

namespace irtouch::test {

// Where one colour value serves several drawing purposes, the name lists them together, because a
// pixel can't tell which was meant. A value without a name becomes text such as #FF102030, nine
// characters plus the terminator, which fits the 16-byte buffer.
inline std::string ColourName(grid::Colour c) {
    switch (c) {
        case grid::kWhite: return "white";
        case grid::kPassColour: return "pass/tick/base-line green";
        case grid::kFailColour: return "fail blue";
        case grid::kReferenceColour: return "reference grey";
        case grid::kRowLineColour: return "row-line/tick light blue";
        case grid::kThresholdColour: return "threshold orange";
        case grid::kTickHundredColour: return "tick yellow";
        case grid::kTickFiftyColour: return "tick red";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(c));
            return text;
        }
    }
}

// The bounds are tested before image.pixel, which has no valid result outside the image.
inline testing::AssertionResult PixelIs(const QImage& image, int x, int y, grid::Colour expected) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return testing::AssertionFailure() << "(" << x << "," << y << ") is outside the "
                                           << image.width() << "x" << image.height() << " image";
    const grid::Colour actual = image.pixel(x, y);
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << x << "," << y << ") is " << ColourName(actual)
                                       << ", expected " << ColourName(expected);
}

inline int CountPixels(const QImage& image, grid::Colour colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The cast needs an image whose pixels have the size of grid::Colour, such as
        // Format_RGB32.
        const auto* row = reinterpret_cast<const grid::Colour*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) count += row[x] == colour ? 1 : 0;
    }
    return count;
}

}  // namespace irtouch::test
