/*
 * Each fill routine turns one triangle job into pixels: Precision::setup yields the pixel box and
 * edge values, or nothing, in which case the routine returns without drawing. walk_rows then finds
 * the covered columns of each row, and the routine writes them through a kernel or its own loop.
 * Spans count columns from the left of the box, so pixel addresses add setup.x0 while attribute
 * values are advanced by the span start alone. walk_interpolated builds on walk_rows for routines
 * that carry a single attribute.
 */
#pragma once
// The six triangle span routines, each a template over a processor level's kernels and a precision, so
// that every level's mesh loop carries its own instances. They share one frame: setup, per-row
// coverage by row_span, attributes stepped by successive additions.

#include <optional>

#include "raster-kit/color/detail/kernels.hpp"
#include "raster-kit/raster/detail/triangle_job.hpp"
#include "raster-kit/texture/raster_texture.hpp"

namespace tarvel::raster::detail {

// A precision type only chooses the setup function; both return the same TriangleSetup, so the
// walking code below serves either.
struct NormalPrecision {
    static std::optional<TriangleSetup> setup(const TriangleJob& job) {
        return setup_triangle(job.clip, job.positions);
    }
};

struct LargePrecision {
    static std::optional<TriangleSetup> setup(const TriangleJob& job) {
        return setup_large_triangle(job.clip, job.positions);
    }
};

// Walks the rows of the setup's box: `on_row(y, span)` gets the frame row and its covered columns as
// absolute [start, end) (or none); the edge values move down a row after every row.
template <class OnRow>
[[gnu::always_inline]] inline void walk_rows(const TriangleSetup& setup, OnRow on_row) {
    // The divisors depend on the triangle and not on the row, so they are computed once before the
    // loop.
    const auto divisors = row_divisors(setup);
    // For each edge, a is the change per column, b the change per row and c the value at the start
    // of the box's first row.
    const EdgeTriple steps{setup.edges[0].a, setup.edges[1].a, setup.edges[2].a};
    EdgeTriple row{setup.edges[0].c, setup.edges[1].c, setup.edges[2].c};
    const std::int64_t width = setup.x1 - setup.x0;
    for (std::int64_t y = setup.y0; y < setup.y1; ++y) {
        // The bias goes into a copy. Added to row itself, it would pile up again with every row
        // and move the edges.
        const EdgeTriple biased{row[0] + setup.bias[0], row[1] + setup.bias[1], row[2] + setup.bias[2]};
        on_row(y, row_span(steps, biased, divisors, width));
        for (int k = 0; k < 3; ++k) row[k] += setup.edges[k].b;
    }
}

// Like walk_rows, with one interpolated attribute: `on_span(row pointer, n, value at the first pixel,
// per-pixel step)`; the row value grows by the per-row step after every row, rows without pixels too.
template <class Value, class OnSpan>
[[gnu::always_inline]] inline void walk_interpolated(const SurfaceView& target, const TriangleSetup& setup,
                                                     const Gradients<Value>& gradients, OnSpan on_span) {
    Value row_value = gradients.start;
    walk_rows(setup, [&](std::int64_t y, std::optional<ColumnSpan> span) {
        if (span) {
            // Gradients start at the left column of the box, so a span [3, 7) begins with the row
            // value plus three column steps and then covers four pixels.
            const Value first = row_value + gradients.step_x * static_cast<float>(span->start);
            on_span(pixel_at(target, setup.x0 + span->start, y), static_cast<std::size_t>(span->end - span->start),
                    first);
        }
        // This stays outside the test for a span: skipping it on an empty row would give all later
        // rows the attributes of the row above them.
        row_value = row_value + gradients.step_y;
    });
}

// One colour over every covered run: `run(run pointer, n, solid colour)`.
template <class Precision, class Run>
[[gnu::always_inline]] inline void fill_solid_runs(const SurfaceView& target, const TriangleJob& job, Run run) {
    // The setup is held by value for the whole walk, since the lambda below refers to it for the
    // box's left column.
    const auto setup = Precision::setup(job);
    if (!setup) return;
    walk_rows(*setup, [&](std::int64_t y, std::optional<ColumnSpan> span) {
        if (span) run(pixel_at(target, setup->x0 + span->start, y), span->end - span->start, job.solid);
    });
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_solid_opaque(const SurfaceView& target, const TriangleJob& job) {
    // This and fill_solid_blend differ only in the kernel handed over; coverage is identical, so a
    // job may switch between them without moving an edge.
    fill_solid_runs<Precision>(target, job, Kernels::fill_run);
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_solid_blend(const SurfaceView& target, const TriangleJob& job) {
    fill_solid_runs<Precision>(target, job, Kernels::blend_run);
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_vertex_color_opaque(const SurfaceView& target, const TriangleJob& job) {
    const auto setup = Precision::setup(job);
    if (!setup) return;
    const auto gradients = attribute_gradients(*setup, job.c0, job.c1, job.c2);
    walk_interpolated(target, *setup, gradients, [&](Pixel* run, std::size_t n, Lanes4 colour) {
        for (std::size_t i = 0; i < n; ++i) {
            // The result is stored without reading the destination, so this routine fits only jobs
            // whose texel and vertex colours are all opaque.
            run[i] = modulate(quantise_lanes(colour), job.texel);
            colour = colour + gradients.step_x;
        }
    });
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_vertex_color_blend(const SurfaceView& target, const TriangleJob& job) {
    const auto setup = Precision::setup(job);
    if (!setup) return;
    const auto gradients = attribute_gradients(*setup, job.c0, job.c1, job.c2);
    walk_interpolated(target, *setup, gradients, [&](Pixel* run, std::size_t n, Lanes4 colour) {
        // The state is built anew for each run, because every row enters the triangle with its own
        // first colour.
        GradientState state{gradients.step_x, colour};
        Kernels::gradient_run(job.texel, state, run, n);
    });
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_textured_tint(const SurfaceView& target, const RasterTexture& texture,
                                                      const TriangleJob& job) {
    const auto setup = Precision::setup(job);
    if (!setup) return;
    const auto uv = attribute_gradients(*setup, job.uv0, job.uv1, job.uv2);
    walk_interpolated(target, *setup, uv, [&](Pixel* run, std::size_t n, Lanes2 coordinate) {
        for (std::size_t i = 0; i < n; ++i) {
            const Pixel texel = sample_texture(texture, coordinate.lane[0], coordinate.lane[1]);
            // The tint is applied to the texel before compositing, so the tint's alpha also takes
            // part in the blend with the existing pixel.
            run[i] = source_over(modulate(texel, job.tint), run[i]);
            coordinate = coordinate + uv.step_x;
        }
    });
}

template <class Kernels, class Precision>
[[gnu::always_inline]] inline void fill_textured_vertex_color(const SurfaceView& target, const RasterTexture& texture,
                                                              const TriangleJob& job) {
    const auto setup = Precision::setup(job);
    if (!setup) return;
    const auto colours = attribute_gradients(*setup, job.c0, job.c1, job.c2);
    const auto uv = attribute_gradients(*setup, job.uv0, job.uv1, job.uv2);
    // walk_interpolated carries one attribute, so colour and texture coordinates are tracked here
    // by hand under the same rules.
    Lanes4 row_colour = colours.start;
    Lanes2 row_uv = uv.start;
    walk_rows(*setup, [&](std::int64_t y, std::optional<ColumnSpan> span) {
        if (span) {
            // Both attributes skip the same number of columns; if only one did, colour and texture
            // would drift apart on rows that start inside the box.
            Lanes4 colour = row_colour + colours.step_x * static_cast<float>(span->start);
            Lanes2 coordinate = row_uv + uv.step_x * static_cast<float>(span->start);
            Pixel* run = pixel_at(target, setup->x0 + span->start, y);
            for (std::int64_t i = 0; i < span->end - span->start; ++i) {
                const Pixel texel = sample_texture(texture, coordinate.lane[0], coordinate.lane[1]);
                run[i] = source_over(modulate(quantise_lanes(colour), texel), run[i]);
                colour = colour + colours.step_x;
                coordinate = coordinate + uv.step_x;
            }
        }
        // Both row values move on even when the row has no covered pixels, as later rows depend on
        // them.
        row_colour = row_colour + colours.step_y;
        row_uv = row_uv + uv.step_y;
    });
}

}  // namespace tarvel::raster::detail
