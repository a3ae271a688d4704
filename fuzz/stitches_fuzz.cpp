// SPDX-License-Identifier: MIT
// Input: a count byte k, k block sizes of a byte each, then the design file.
// Reads the file whole and again in blocks of those sizes, taken in turn,
// and checks that both readings agree and that the summary agrees with the
// records reported and with where the file's first end record lies. Then
// draws the records as vorlin-thumbnailer does, at a size that the count
// byte picks, with the extents of the whole file and of its first half (a
// file that grew between the two reads): the picture's longer side is that
// size, every pixel written lies inside it (the sanitizers see to that),
// and the lines stay within their budget.
#include "picture.h"
#include "stitches.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

struct reading {
    stitch_reader reader{};
    std::vector<stitch> stitches;
};

void keep(void *context, const stitch &s) {
    static_cast<std::vector<stitch> *>(context)->push_back(s);
}

void check(bool ok) {
    if (!ok)
        abort();
}

bool same(const stitch_summary &a, const stitch_summary &b) {
    return a.min_x == b.min_x && a.max_x == b.max_x && a.min_y == b.min_y && a.max_y == b.max_y &&
           a.before_end == b.before_end && a.ended == b.ended &&
           a.colour_blocks == b.colour_blocks && a.jumps == b.jumps &&
           a.colour_changes == b.colour_changes && a.trims == b.trims &&
           a.trim_jumps == b.trim_jumps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    size_t k = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t *sizes = data + 1, *file = data + 1 + k;
    size_t file_size = size - 1 - k;

    reading whole;
    whole.reader.summary.trim_jumps = 3;
    stitches_take(whole.reader, file, file_size, keep, &whole.stitches);

    // Zero sizes are calls with no bytes; when every size is zero, the rest
    // goes in one call.
    reading split;
    split.reader.summary.trim_jumps = 3;
    bool moves = false;
    for (size_t i = 0; i < k; i++)
        moves = moves || sizes[i] > 0;
    size_t at = 0;
    for (size_t i = 0; at < file_size; i = (i + 1) % (k ? k : 1)) {
        size_t n = moves ? sizes[i] : file_size;
        n = n < file_size - at ? n : file_size - at;
        stitches_take(split.reader, file + at, n, keep, &split.stitches);
        at += n;
    }
    if (file_size == 0)
        stitches_take(split.reader, file, 0, keep, &split.stitches);

    const stitch_reader &a = whole.reader, &b = split.reader;
    check(same(a.summary, b.summary) && a.offset == b.offset && a.x == b.x && a.y == b.y);
    check(a.part_size == b.part_size && memcmp(a.part, b.part, (size_t)a.part_size) == 0);
    check(whole.stitches.size() == split.stitches.size());
    for (size_t i = 0; i < whole.stitches.size(); i++) {
        const stitch &s = whole.stitches[i], &t = split.stitches[i];
        check(s.kind == t.kind && s.x == t.x && s.y == t.y);
    }
    check(a.offset == (long long)file_size);

    // The records the file holds: whole ones from byte 512, up to and
    // including the first whose third byte is 0xf3.
    size_t records = file_size < stitches_start ? 0 : (file_size - stitches_start) / 3;
    bool ended = false;
    for (size_t i = 0; i < records && !ended; i++) {
        if (file[stitches_start + 3 * i + 2] == 0xf3) {
            records = i + 1;
            ended = true;
        }
    }
    const stitch_summary &sum = a.summary;
    check(whole.stitches.size() == records && sum.ended == ended);
    check(stitches_count(sum) == (long long)records);
    check(sum.before_end == (long long)records - (ended ? 1 : 0));

    // The extents hold the start and every position, and each is reached.
    // The end record moves nothing; a run of three jumps or more is a trim.
    long long min_x = 0, max_x = 0, min_y = 0, max_y = 0, changes = 0, jumps = 0, trims = 0;
    long long run = 0;
    for (size_t i = 0; i < whole.stitches.size(); i++) {
        const stitch &s = whole.stitches[i];
        check((s.kind == stitch_end) == (ended && i + 1 == records));
        if (s.kind == stitch_end) {
            const stitch before = i > 0 ? whole.stitches[i - 1] : stitch{};
            check(s.x == before.x && s.y == before.y);
        }
        changes += s.kind == stitch_colour_change;
        jumps += s.kind == stitch_jump;
        run = s.kind == stitch_jump ? run + 1 : 0;
        trims += run == 3;
        min_x = s.x < min_x ? s.x : min_x;
        max_x = s.x > max_x ? s.x : max_x;
        min_y = s.y < min_y ? s.y : min_y;
        max_y = s.y > max_y ? s.y : max_y;
    }
    check(sum.min_x == min_x && sum.max_x == max_x && sum.min_y == min_y && sum.max_y == max_y);
    check(sum.colour_blocks == 1 + changes);
    check(sum.colour_changes == changes && sum.jumps == jumps && sum.trims == trims);
    check(stitches_made(sum) == sum.before_end - jumps - changes);
    const stitch last = whole.stitches.empty() ? stitch{} : whole.stitches.back();
    check(a.x == last.x && a.y == last.y);

    int side = picture_least + data[0] * 4;
    side = side < picture_most ? side : picture_most;
    stitch_reader half{};
    stitches_take(half, file, file_size / 2);
    bool stitched = false;
    for (const stitch &s : whole.stitches)
        stitched = stitched || s.kind == stitch_normal;
    for (const stitch_summary *extents : {&sum, (const stitch_summary *)&half.summary}) {
        picture p{};
        check(picture_start(p, *extents, side));
        check((p.width > p.height ? p.width : p.height) == side && p.width > 0 && p.height > 0);
        for (const stitch &s : whole.stitches)
            picture_take(&p, s);
        check(p.drawn == stitched && p.covered <= picture_budget);
        picture_free(p);
    }
    return 0;
}
