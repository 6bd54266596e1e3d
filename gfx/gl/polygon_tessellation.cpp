/*
 * Cuts a set of closed outlines into one indexed triangle list by giving them to GLU's tessellator
 * as the contours of a single polygon. The outlines' points are first copied into one shared
 * record; GLU hands their addresses back through the callbacks, which turn them into corner
 * indices and add a point where GLU asks for a new one. A failure is only noted while GLU runs,
 * and the result is handed out at the end if there was none.
 */
#include "gfx/gl/polygon_tessellation.h"

#include <GL/glu.h>

#include <cstddef>
#include <deque>

namespace qv {
namespace {

// What the tessellator's callbacks fill: the triangles' corners as indices
// into the points, and the points it makes where outlines cross.
struct Callbacks {
    std::deque<OutlinePoint> points; // stable addresses for the callbacks
    std::vector<int32_t> corners;
    bool failed = false;
    GLenum error = 0;
};

void TessBegin(GLenum type, void* data) {
    // Strips and fans would have to be unrolled into single triangles, so a different primitive
    // type fails the run instead.
    if (type != GL_TRIANGLES) static_cast<Callbacks*>(data)->failed = true;
}
void TessVertex(void* vertex, void* data) {
    auto* tess = static_cast<Callbacks*>(data);
    const auto* point = static_cast<const OutlinePoint*>(vertex);
    // The index is found by address, not by coordinates, so two points at the same place keep
    // their own indices. The search is linear for each corner.
    for (std::size_t i = 0; i < tess->points.size(); ++i) {
        if (&tess->points[i] == point) {
            tess->corners.push_back(static_cast<int32_t>(i));
            return;
        }
    }
    tess->failed = true;
}
void TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto* tess = static_cast<Callbacks*>(data);
    tess->points.push_back({coords[0], coords[1]});
    *out = &tess->points.back();
}
void TessError(GLenum error, void* data) {
    auto* tess = static_cast<Callbacks*>(data);
    tess->failed = true;
    tess->error = error;
}
// Having an edge-flag callback makes the tessellator give plain triangles only.
void TessEdgeFlag(GLboolean, void*) {}

} // namespace

bool TessellateOutlines(const std::vector<std::vector<OutlinePoint>>& outlines, Tessellation& out,
                        int32_t& error) {
    Callbacks tess;
    // The outlines' points all go in before GLU starts, so points made later land behind them and
    // `next` keeps its meaning: outlines of 4 and 3 points take indices 0 to 6, the first made
    // point 7.
    for (const auto& outline : outlines) tess.points.insert(tess.points.end(), outline.begin(), outline.end());
    GLUtesselator* tesselator = gluNewTess();
    gluTessCallback(tesselator, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(TessBegin));
    gluTessCallback(tesselator, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(TessVertex));
    gluTessCallback(tesselator, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(TessCombine));
    gluTessCallback(tesselator, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(TessError));
    gluTessCallback(tesselator, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(TessEdgeFlag));
    gluTessProperty(tesselator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The points all lie at z = 0, so the normal is given rather than left for GLU to work out
    // from them.
    gluTessNormal(tesselator, 0, 0, 1);
    gluTessBeginPolygon(tesselator, &tess);
    size_t next = 0;
    for (const auto& outline : outlines) {
        gluTessBeginContour(tesselator);
        for (std::size_t i = 0; i < outline.size(); ++i, ++next) {
            GLdouble coords[3] = {tess.points[next].x, tess.points[next].y, 0};
            gluTessVertex(tesselator, coords, &tess.points[next]);
        }
        gluTessEndContour(tesselator);
    }
    gluTessEndPolygon(tesselator);
    gluDeleteTess(tesselator);
    error = static_cast<int32_t>(tess.error);
    // On failure `out` stays as it was, while `error` is set either way.
    if (tess.failed || tess.corners.size() % 3 != 0) return false;
    out.points.assign(tess.points.begin(), tess.points.end());
    out.corners = std::move(tess.corners);
    return true;
}

} // namespace qv
