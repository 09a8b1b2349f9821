/*
 * Follows the operators of a page's content to find out whether it shows text, other graphics, or
 * a single image that can stand for it. ReadStreams joins the streams, ReadOperators splits them
 * into operators with operands, and Execute tracks the graphics state and records what is drawn; a
 * form leads back to ReadStreams. Whatever cannot be judged, such as a broken token or a used-up
 * budget, counts as graphics. Reading stops at the first visible text, so the other findings may
 * then be incomplete.
 */
#include "pdf/page_content.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf/streams.h"

namespace pdf {
namespace {

// One budget for the page and every form drawn in it, counted again each time a form is drawn.
// With the cost below, at most 8191 empty streams are read.
constexpr size_t kContentBudget = 32 << 20;
constexpr size_t kCostOfStream = 4096;  // so that empty forms use the budget up too
constexpr int kMaxFormDepth = 16;
constexpr size_t kMaxSavedStates = 256;
constexpr size_t kMatrixSize = 6;
constexpr size_t kRectangleSize = 4;
constexpr double kEdgeTolerance = 1.5;  // writers round page sizes to whole points
constexpr double kTiltTolerance = 0.01;
constexpr int kInvisibleText = 3;

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

bool Contains(const Box& outer, const Box& inner) {
    return inner.llx >= outer.llx - kEdgeTolerance && inner.lly >= outer.lly - kEdgeTolerance &&
           inner.urx <= outer.urx + kEdgeTolerance && inner.ury <= outer.ury + kEdgeTolerance;
}

bool KeepsEdgesParallel(const QPDFMatrix& matrix) {
    const auto isZero = [](double value) { return std::abs(value) < kTiltTolerance; };
    const bool upright = isZero(matrix.b) && isZero(matrix.c);
    const bool onItsSide = isZero(matrix.a) && isZero(matrix.d);
    // Exactly one must hold. A matrix tilted by 45 degrees meets neither condition and one of
    // zeros meets both, so both are refused.
    return upright != onItsSide;
}

// Whether a graphics state changes how an image looks. A blend mode given as an array counts as
// blending too, even if it names /Normal.
bool Blends(QPDFObjectHandle parameters) {
    QPDFObjectHandle opacity = Entry(parameters, "/ca");
    QPDFObjectHandle mode = Entry(parameters, "/BM");
    return (opacity.isNumber() && opacity.getNumericValue() < 1) || Entry(parameters, "/SMask").isDictionary() ||
           !(mode.isNull() || mode.isNameAndEquals("/Normal"));
}

class Analyser {
public:
    explicit Analyser(const Box& cropBox) : m_cropBox(cropBox) { m_state.clip = cropBox; }

    PageContent Result() const { return m_content; }

    void ReadStreams(const std::vector<QPDFObjectHandle>& streams, QPDFObjectHandle resources) {
        std::string text;
        for (const QPDFObjectHandle& stream : streams) {
            const std::optional<std::string> part =
                m_budget > kCostOfStream ? ReadStream(stream, m_budget - kCostOfStream) : std::nullopt;
            if (!part) {
                m_content.showsGraphics = true;
                // Makes the streams that follow fail as well, including those of the enclosing
                // levels.
                m_budget = 0;
                return;
            }
            m_budget -= part->size() + kCostOfStream;
            // Streams of one page continue each other, so an operator's operands may stand in an
            // earlier one; the newline keeps the tokens on both sides of a join apart.
            text.append(*part).push_back('\n');
        }
        ReadOperators(text, resources);
    }

private:
    // The part of the graphics state that q saves and Q brings back. The defaults are those a page
    // starts with: black fill and visible text.
    struct State {
        QPDFMatrix matrix;
        Box clip;
        bool altersImages = false;
        bool fillsBlack = true;
        bool textIsVisible = true;
    };

    struct Operands {
        std::vector<double> numbers;
        std::string name;
    };

    void ReadOperators(const std::string& text, QPDFObjectHandle resources) {
        const std::shared_ptr<InputSource> input = std::make_shared<BufferInputSource>("content", text);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        Operands operands;
        while (!m_content.showsText) {
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", /*allow_bad=*/true);
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof: return;
            case QPDFTokenizer::tt_bad: m_content.showsGraphics = true; break;
            case QPDFTokenizer::tt_name: operands.name = token.getValue(); break;
            case QPDFTokenizer::tt_integer:
            case QPDFTokenizer::tt_real:
                // Keeps up to seven numbers, one more than a matrix has, so that `cm` with too
                // many operands fails its size test instead of passing with the first six.
                if (operands.numbers.size() <= kMatrixSize) {
                    operands.numbers.push_back(std::strtod(token.getValue().c_str(), nullptr));
                }
                break;
            case QPDFTokenizer::tt_word:
                // Must come before the next token is read, or the binary data of the inline image
                // would be taken for operators.
                if (token.getValue() == "ID") tokenizer.expectInlineImage(input);
                // The exchange empties the operands, so none carry over to the next operator.
                Execute(token.getValue(), std::exchange(operands, {}), resources);
                break;
            default: break;
            }
        }
    }

    void Execute(std::string_view word, const Operands& operands, QPDFObjectHandle resources) {
        const std::vector<double>& n = operands.numbers;
        if (IsOneOf(word, {"Tj", "TJ", "'", "\""})) {
            m_content.showsText |= m_state.textIsVisible;
        } else if (IsOneOf(word, {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "BI"})) {
            m_content.showsGraphics = true;
        } else if (word == "q") {
            Save();
        } else if (word == "Q") {
            Restore();
        } else if (word == "cm" && n.size() == kMatrixSize) {
            m_state.matrix.concat(QPDFMatrix(n[0], n[1], n[2], n[3], n[4], n[5]));
        } else if (word == "re" && n.size() == kRectangleSize) {
            // A rectangle counts only as the first part of a path. After a second `re` or any `m`
            // the shape is unknown, and clipping to it is treated as altering images.
            m_pathRectangle = m_hasPath ? std::nullopt : std::optional(Box(n[0], n[1], n[0] + n[2], n[1] + n[3]));
            m_hasPath = true;
        } else if (word == "m") {
            m_pathRectangle.reset();
            m_hasPath = true;
        } else if (word == "n") {
            m_hasPath = false;
        } else if (IsOneOf(word, {"W", "W*"})) {
            Clip(m_pathRectangle);
        } else if (word == "Tr" && !n.empty()) {
            m_state.textIsVisible = n[0] != kInvisibleText;
        } else if (IsOneOf(word, {"g", "rg"})) {
            // Levels of 0 throughout mean black. In other colour spaces the colour is not worked
            // out and counts as not black.
            m_state.fillsBlack = std::ranges::all_of(n, [](double level) { return level == 0; });
        } else if (IsOneOf(word, {"k", "cs", "sc", "scn"})) {
            m_state.fillsBlack = false;
        } else if (word == "gs") {
            // Once set, this lasts until Q restores an earlier state; a later `gs` does not clear
            // it.
            m_state.altersImages |= Blends(Entry(Entry(resources, "/ExtGState"), operands.name));
        } else if (word == "Do") {
            Paint(Entry(Entry(resources, "/XObject"), operands.name), resources);
        }
    }

    void Save() {
        if (m_saved.size() < kMaxSavedStates) {
            m_saved.push_back(m_state);
        } else {
            // A state that was not saved would make the matching Q restore the wrong one, so the
            // page no longer counts as plain.
            m_content.showsGraphics = true;
        }
    }

    void Restore() {
        // A Q without its q is ignored.
        if (m_saved.empty()) return;
        m_state = m_saved.back();
        m_saved.pop_back();
    }

    // To a rectangle, or to some other shape.
    void Clip(const std::optional<Box>& rectangle) {
        if (!rectangle || !KeepsEdgesParallel(m_state.matrix)) {
            m_state.altersImages = true;
            return;
        }
        // Clips are kept in the page's coordinates, so the rectangle is transformed by the matrix
        // in force now; a later `cm` must not move it.
        const Box box = m_state.matrix.transformRectangle(*rectangle);
        Box& clip = m_state.clip;
        clip = {std::max(clip.llx, box.llx), std::max(clip.lly, box.lly), std::min(clip.urx, box.urx),
                std::min(clip.ury, box.ury)};
    }

    void Paint(QPDFObjectHandle object, QPDFObjectHandle resources) {
        // A form that draws itself ends here: at depth 16 it is no longer entered and, being no
        // image either, counts as graphics.
        if (object.isFormXObject() && m_formDepth < kMaxFormDepth) {
            PaintForm(object, resources);
        } else if (object.isImage(/*exclude_imagemask=*/false)) {
            PaintImage(object);
        } else {
            m_content.showsGraphics = true;
        }
    }

    void PaintForm(QPDFObjectHandle form, QPDFObjectHandle outerResources) {
        const State outer = m_state;
        QPDFObjectHandle entries = form.getDict();
        QPDFObjectHandle matrix = entries.getKey("/Matrix");
        QPDFObjectHandle bounds = entries.getKey("/BBox");
        QPDFObjectHandle resources = entries.getKey("/Resources");
        // The matrix comes first, because /BBox is given in the form's own space.
        if (matrix.isMatrix()) m_state.matrix.concat(QPDFMatrix(matrix.getArrayAsMatrix()));
        if (bounds.isRectangle()) Clip(bounds.getArrayAsRectangle());

        ++m_formDepth;
        // A form without resources of its own uses those of the content that draws it.
        ReadStreams({form}, resources.isDictionary() ? resources : outerResources);
        --m_formDepth;
        // Undoes whatever the form did to the state, as if it stood between q and Q.
        m_state = outer;
    }

    void PaintImage(QPDFObjectHandle image) {
        const Box area = m_state.matrix.transformRectangle(Box(0, 0, 1, 1));
        const bool isStencil = !image.isImage(/*exclude_imagemask=*/true);
        // Just the first image is kept, and only if its stored pixels are what the page shows: no
        // blending or odd clip, no coloured stencil, no tilt, and no edge cut off by more than the
        // tolerance.
        if (m_content.image || m_state.altersImages || (isStencil && !m_state.fillsBlack) ||
            !KeepsEdgesParallel(m_state.matrix) || !Contains(m_state.clip, area)) {
            m_content.showsGraphics = true;
            return;
        }
        // The last value tells whether the image covers the page: on a crop box 595.28 wide, an
        // image 595 wide does, as 0.28 is within the tolerance.
        m_content.image = {image, m_state.matrix, Contains(area, m_cropBox)};
    }

    const Box m_cropBox;
    PageContent m_content;
    State m_state;
    std::vector<State> m_saved;
    bool m_hasPath = false;
    std::optional<Box> m_pathRectangle;  // while the path is just that
    int m_formDepth = 0;
    size_t m_budget = kContentBudget;
};

bool IsFormField(QPDFObjectHandle annotation) {
    return Entry(annotation, "/Subtype").isNameAndEquals("/Widget");
}

}  // namespace

PageContent AnalysePage(Page page) {
    Analyser analyser(CropBox(page));
    analyser.ReadStreams(Items(Entry(page.getObjectHandle(), "/Contents")),
                         page.getAttribute("/Resources", /*copy_if_shared=*/false));
    PageContent content = analyser.Result();
    // Form fields are drawn from annotations, outside the content that was read, so they have to
    // be looked for separately.
    content.showsGraphics |= std::ranges::any_of(Annotations(page), IsFormField);
    return content;
}

}  // namespace pdf
