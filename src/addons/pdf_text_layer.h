// Turns the OCR result of an image into the word lists of PDFCore_AddTextToPage (<corvantis/pdf.h>): one JSON array for
// each block of the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the recognised image lies on the unrotated page, in points from its lower-left corner.
struct PdfTextArea {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    int32_t pageRotation = 0;  // the image shows the page turned clockwise by 0, 90, 180 or 270 degrees
};

enum class PdfTextVisibility { Visible, Invisible };

// Nothing for a result without its image's dimensions. Words without text or geometry are left out.
std::vector<std::string> LayOutOcrText(std::string_view ocrResult, const PdfTextArea& area,
                                       PdfTextVisibility visibility);

// The same blocks with only the words' texts, for PDFCore_PrepareTextCustomFont.
std::vector<std::string> ListOcrWords(std::string_view ocrResult);
