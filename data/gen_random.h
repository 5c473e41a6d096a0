#pragma once
#include <cstdint>
#include <span>

// splitmix64: small, fast and the same on every platform and library version, so a seed always
// produces the same database (the standard distributions differ between library implementations).
class GenRandom {
public:
    explicit GenRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A whole number in [0, n); n > 0.
    std::uint64_t below(std::uint64_t n)
    {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }

    // A whole number in [lo, hi].
    int between(int lo, int hi)
    {
        return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }

    // True with probability percent / 100.
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

    // A number in [0, n) where small numbers come up more often: n * u^2 for a uniform u in [0, 1),
    // so the chance of x falls as 1 / sqrt(x) and even the last numbers come up about half as often
    // as under a uniform choice.
    std::uint64_t skewedBelow(std::uint64_t n)
    {
        const std::uint64_t u = next() >> 32;
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(u * u) * n) >> 64);
    }

    template <typename T> const T& pick(std::span<const T> items) { return items[below(items.size())]; }

private:
    std::uint64_t m_state;
};
