// SPDX-License-Identifier: MIT
// Writes a catalogue page of made-up designs to standard output, for the
// browser test and for measuring: page_driver [COUNT [STITCHES]] gives COUNT
// designs (default: the few below, once), every other one a flower of
// about STITCHES stitches.
#include "page.h"
#include "thumbnail.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects records in stitching order, with absolute positions in tenths of a millimetre. x and y
// hold the last position reached, and the methods that add records start from it, so the order of
// calls is part of the drawing. The colour change and end records repeat that position and so
// never widen the design.
struct design {
    std::string name;
    std::vector<stitch> records;
    long x = 0, y = 0;
    bool lie = false; // the header's size is off by a millimetre

    void to(stitch_kind kind, long to_x, long to_y) {
        // A DST record moves at most 121 tenths each way: a longer stitch
        // or jump is several.
        while (std::labs(to_x - x) > 121 || std::labs(to_y - y) > 121) {
            // Each axis is clamped on its own, so a long slanting move bends: from (0, 0) to (300,
            // 50) the records are (121, 50), (242, 50) and (300, 50).
            x += std::max(-121L, std::min(121L, to_x - x));
            y += std::max(-121L, std::min(121L, to_y - y));
            records.push_back({kind, x, y});
        }
        x = to_x;
        y = to_y;
        records.push_back({kind, x, y});
    }
    void stitch_to(double to_x, double to_y) {
        to(stitch_normal, std::lround(to_x), std::lround(to_y));
    }
    void jump_to(double to_x, double to_y) {
        to(stitch_jump, std::lround(to_x), std::lround(to_y));
    }
    void colour() {
        records.push_back({stitch_colour_change, x, y});
    }
    void end() {
        records.push_back({stitch_end, x, y});
    }

    // A running stitch along the points, 2.5 mm a stitch.
    void run(const std::vector<std::pair<double, double>> &points) {
        // The points must not be empty, as the first is read unasked. It is reached by a jump, so
        // that nothing is drawn from where the last run ended.
        jump_to(points[0].first, points[0].second);
        for (size_t k = 1; k < points.size(); k++) {
            // Each leg starts from the rounded position really reached, not from the point before,
            // so rounding errors do not add up along the run.
            double fx = (double)x, fy = (double)y;
            double dx = points[k].first - fx, dy = points[k].second - fy;
            // A leg of 60 tenths gives 3 stitches of 20. A leg of no length still gives one
            // stitch, and n is never 0 in the division below.
            int n = std::max(1, (int)std::ceil(std::hypot(dx, dy) / 25));
            for (int j = 1; j <= n; j++)
                stitch_to(fx + dx * j / n, fy + dy * j / n);
        }
    }

    // A fill of rows gap apart, stitches length long, to and fro, of what
    // inside holds within the box.
    void fill(double x0, double y0, double x1, double y1,
              const std::function<bool(double, double)> &inside, double gap = 4,
              double length = 35) {
        // Each row is sampled one tenth at a time for the spans that lie inside, so a shape with a
        // hole, such as a ring, gives several spans in one row.
        for (int row = 0; y0 + row * gap <= y1; row++) {
            double fy = y0 + row * gap;
            std::vector<std::pair<double, double>> spans;
            double start = 0;
            bool in = false;
            // The loop runs one sample past x1, where now is false whatever inside says: that
            // closes a span still open at the edge of the box.
            for (int k = 0; x0 + k <= x1 + 1; k++) {
                double fx = x0 + k;
                bool now = fx <= x1 && inside(fx, fy);
                if (now && !in)
                    start = fx;
                if (!now && in)
                    spans.emplace_back(start, fx - 1);
                in = now;
            }
            if (row % 2)
                for (auto &s : spans)
                    std::swap(s.first, s.second);
            // With the ends of each span swapped and the spans in reverse order, an odd row is
            // stitched from right to left and begins near where the row before ended.
            if (row % 2)
                spans.assign(spans.rbegin(), spans.rend());
            for (auto [a, b] : spans) {
                // Gaps up to 4 mm, such as the step to the next row, are simply stitched across;
                // only a longer one takes a jump.
                if (std::hypot(a - (double)x, fy - (double)y) > 40)
                    jump_to(a, fy);
                int n = std::max(1, (int)std::ceil(std::fabs(b - a) / length));
                // Inner points are shifted by 0, 10 or 20 tenths in turn from row to row, so that
                // they do not line up in columns. The first and last points stay put and keep the
                // edge of the shape.
                for (int j = 0; j <= n; j++)
                    stitch_to(a + (b - a) * j / n + (row % 3) * 10 * (j > 0 && j < n), fy);
            }
        }
    }

    // A satin column 0.3 mm a stitch along the centre line, width wide.
    void satin(const std::function<std::pair<double, double>(double)> &centre, double length,
               double width) {
        // length only sets the number of stitches, and centre sets where they go. It must be at
        // least 3, or n is 0 and t has no value.
        int n = (int)(length / 3);
        for (int k = 0; k <= n; k++) {
            double t = (double)k / n, e = 1.0 / n / 2;
            auto [ax, ay] = centre(std::max(0.0, t - e));
            auto [bx, by] = centre(std::min(1.0, t + e));
            auto [cx, cy] = centre(t);
            // The direction of the line at t is taken from points half a stitch before and after,
            // held within 0 to 1 at the ends. Turned by a right angle and divided by its length d,
            // it gives the way across the column. The centre line must therefore keep moving:
            // where both points coincide, d is 0.
            double nx = -(by - ay), ny = bx - ax, d = std::hypot(nx, ny);
            double side = k % 2 ? width / 2 : -width / 2;
            stitch_to(cx + nx / d * side, cy + ny / d * side);
        }
    }
};

design rose(double scale) {
    design d;
    d.name = "rose";
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k <= 240; k++) {
        // Starting at 45 degrees, where cos(2t) is 0, the curve begins and ends at the centre. The
        // 241 points include the closing one.
        double t = M_PI / 4 + 2 * M_PI * k / 240, r = 300 * scale * std::cos(2 * t);
        points.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    d.run(points);
    d.end();
    return d;
}

// A filled disc under petals of satin, a filled heart, a stem and a leaf,
// in six colours: about 20,000 stitches at size 1.
design flower(double size) {
    design d;
    d.name = "flower";
    double r = 630 * size;
    // An underlay, then the fill over it.
    auto disc = [&](double fx, double fy) { return std::hypot(fx, fy - r * 0.3) < r * 0.85; };
    d.fill(-r, -r * 0.6, r, r * 1.2, disc, 12, 60);
    d.fill(-r, -r * 0.6, r, r * 1.2, disc, 3, 25);
    d.colour();
    for (int p = 0; p < 6; p++) {
        // The first petal starts without a jump, so stitches lead to it from the fill, and
        // likewise from one petal to the next. The length given, 1.6 r, is more than the line
        // really runs, so these stitches lie closer than 0.3 mm.
        double a = p * M_PI / 3;
        d.satin(
            [&](double t) {
                double s = r * (0.2 + 0.6 * t);
                double bend = std::sin(t * M_PI) * 0.35;
                return std::pair(s * std::cos(a + bend), s * std::sin(a + bend) + r * 0.3);
            },
            r * 1.6, r * 0.3);
        if (p == 2)
            d.colour();
    }
    d.colour();
    d.fill(-r * 0.3, 0, r * 0.3, r * 0.6,
           [&](double fx, double fy) { return std::hypot(fx, fy - r * 0.3) < r * 0.22; });
    d.colour();
    // satin makes no jump of its own, so this one goes to the point where the centre line of the
    // stem starts, at t = 0.
    d.jump_to(0, -r * 0.2);
    d.satin([&](double t) { return std::pair(std::sin(t * 3) * r * 0.1, -r * 0.2 - t * r); },
            r * 1.1, 40);
    d.colour();
    d.fill(-r * 0.7, -r * 0.95, 0, -r * 0.55, [&](double fx, double fy) {
        // Doubling the distance in y makes the circle an ellipse, 0.35 r to each side and half
        // that up and down, which fits the box given to fill.
        return std::hypot(fx + r * 0.35, (fy + r * 0.75) * 2) < r * 0.35;
    });
    d.end();
    return d;
}

// Letters of running stitch, with jumps between their strokes.
design letters() {
    design d;
    d.name = "letters VORLIN";
    const std::vector<std::vector<std::pair<double, double>>> strokes = {
        {{0, 100}, {25, 0}, {50, 100}},
        {{75, 0}, {125, 0}, {125, 100}, {75, 100}, {75, 0}},
        {{150, 0}, {150, 100}, {190, 100}, {190, 55}, {150, 55}, {190, 0}},
        {{215, 100}, {215, 0}, {255, 0}},
        {{280, 0}, {280, 100}},
        {{305, 0}, {305, 100}, {345, 0}, {345, 100}},
    };
    int k = 0;
    for (const auto &s : strokes) {
        std::vector<std::pair<double, double>> scaled;
        scaled.reserve(s.size());
        for (auto [px, py] : s)
            scaled.emplace_back(px * 2, py * 2);
        d.run(scaled);
        // The colour changes after the third stroke, so the first three letters share one colour
        // and the last three another.
        if (k++ == 2)
            d.colour();
    }
    d.end();
    return d;
}

// Bands, each filled in a colour of its own.
design bands(int count) {
    design d;
    d.name = "bands";
    for (int b = 0; b < count; b++) {
        if (b)
            d.colour();
        // Each ring is 36 tenths wide and the next begins 40 further out, which leaves 4 bare
        // between them. The box starts at y = 0, so only the upper halves are filled.
        double r0 = 150 + b * 40, r1 = r0 + 36;
        d.fill(-r1, 0, r1, r1, [&](double fx, double fy) {
            double r = std::hypot(fx, fy);
            return r >= r0 && r < r1;
        });
    }
    d.end();
    return d;
}

std::string size_text(long width, long height) {
    return std::to_string(width) + " x " + std::to_string(height) + "mm";
}

// Does for one design what a reader's two passes would: the first loop gathers the summary that
// thumbnail_start needs, the second hands over the same records. The extents start from zero, so
// they take in the origin even if no record lies there. t is passed in to be used again for the
// next design, and main frees it once at the end.
void add(page_text &page, thumbnail &t, const design &d, bool tell) {
    stitch_summary s{};
    s.colour_blocks = 1;
    for (const stitch &r : d.records) {
        s.min_x = std::min(s.min_x, r.x);
        s.max_x = std::max(s.max_x, r.x);
        s.min_y = std::min(s.min_y, r.y);
        s.max_y = std::max(s.max_y, r.y);
        s.before_end += r.kind != stitch_end;
        s.colour_blocks += r.kind == stitch_colour_change;
    }
    thumbnail_start(t, s);
    for (const stitch &r : d.records)
        thumbnail_take(&t, r);
    page_text svg{};
    thumbnail_finish(t, svg);
    long width = std::lround((double)(s.max_x - s.min_x) / 10);
    long height = std::lround((double)(s.max_y - s.min_y) / 10);
    // d.lie counts as 1, so the size shown is one millimetre too wide, and the true size is passed
    // along as well. Otherwise true_size is null.
    std::string size = size_text(width + d.lie, height), true_size = size_text(width, height);
    std::string count = std::to_string(d.records.size());
    page_append_figure(page, {.name = d.name.data(),
                              .name_size = d.name.size(),
                              .size = size.c_str(),
                              .count = count.c_str(),
                              .true_size = d.lie ? true_size.c_str() : nullptr,
                              .svg = svg.bytes,
                              .svg_size = svg.used});
    if (tell)
        (void)std::fprintf(stderr, "%s: %zu records, svg %zu bytes\n", d.name.c_str(),
                           d.records.size(), svg.used);
    free(svg.bytes);
}

} // namespace

int main(int argc, char **argv) {
    // Text that is not a number counts as 0 and gives the default page. A negative count gives a
    // page with no figures.
    int count = argc > 1 ? (int)std::strtol(argv[1], nullptr, 10) : 0;
    // The stitches of a fill grow with its area, so the scale is the square root: 5000 stitches
    // give size 0.5.
    double size = argc > 2 ? std::sqrt(std::strtod(argv[2], nullptr) / 20000) : 1;
    std::vector<design> designs;
    designs.push_back(rose(1));
    designs.push_back(flower(1));
    designs.push_back(letters());
    designs.push_back(bands(7));
    design hostile = rose(0.5);
    // Markup characters, a CDATA end and a comment start, then Latin-1 letters, Windows-1252
    // quotes and a UTF-8 sequence cut short at the end.
    hostile.name = "<b>&\"x'</b> ]]> <!-- \xe9t\xe9 \x93q\x94 \xe2\x82";
    designs.push_back(hostile);
    design liar = flower(0.3);
    liar.name = "header says otherwise";
    liar.lie = true;
    designs.push_back(liar);
    design empty;
    empty.name = "empty";
    designs.push_back(empty);
    designs.push_back(bands(20));
    designs.back().name = "twenty colours";

    page_text page{};
    const char title[] = "designs";
    page_append_head(page, title, sizeof title - 1);
    thumbnail t{};
    if (count == 0) {
        for (const design &d : designs)
            add(page, t, d, true);
    } else {
        design dense = flower(size);
        for (int k = 0; k < count; k++) {
            // Even k walk through the eight designs and start over: k = 0 is the first, k = 2 the
            // second, k = 16 the first again.
            const design &d = k % 2 ? dense : designs[(size_t)k / 2 % designs.size()];
            add(page, t, d, false);
        }
    }
    thumbnail_free(t);
    page_append_foot(page);
    if (page.failed)
        return 1;
    size_t written = std::fwrite(page.bytes, 1, page.used, stdout);
    free(page.bytes);
    // fwrite may leave bytes in the buffer of stdout, so a full disk or a closed pipe can first
    // show in fflush.
    return written == page.used && std::fflush(stdout) == 0 ? 0 : 1;
}
