// Masks and images made in code for the tracing tests.
#pragma once

#include "image_trace.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <random>
#include <string>
#include <vector>

namespace kv::test {

// A mask from rows of text, '#' set, anything else clear; row 0 at the top.
inline Mask mask_of(const std::vector<std::string>& rows) {
    Mask m;
    m.h = static_cast<int>(rows.size());
    m.w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& r : rows)
        for (char c : r) m.v.push_back(c == '#');
    return m;
}

inline Mask noise_mask(int w, int h, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution on(density);
    Mask m;
    m.w = w;
    m.h = h;
    for (int i = 0; i < w * h; ++i) m.v.push_back(on(rng));
    return m;
}

inline Mask checker_mask(int w, int h, int cell) {
    Mask m;
    m.w = w;
    m.h = h;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) m.v.push_back(((r / cell) + (c / cell)) % 2 == 0);
    return m;
}

// Concentric square rings of width `band`, alternately set and clear, from the border in.
inline Mask nested_mask(int size, int band) {
    Mask m;
    m.w = m.h = size;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const int d = std::min(std::min(r, c), std::min(size - 1 - r, size - 1 - c));
            m.v.push_back((d / band) % 2 == 0);
        }
    return m;
}

// w x h white image with a black disc of diameter d centred, holding a white disc of diameter dh.
inline QImage disc_with_hole(int w, int h, double d, double dh) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), d / 2, d / 2);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), dh / 2, dh / 2);
    return img;
}

}  // namespace kv::test
