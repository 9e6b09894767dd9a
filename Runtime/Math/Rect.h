#pragma once

// Rectangle {x, y, width, height}; instantiated for float ("Rectf") and int ("RectInt").
template<class T>
struct RectT
{
    T x, y, width, height;

    RectT() : x(0), y(0), width(0), height(0) {}
    RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    bool IsEmpty() const { return width <= T(0.00001) || height <= T(0.00001); }
    // Half-open: the right and bottom edges are outside.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // Intersects the rectangle with bounds in place; an empty intersection keeps width or height 0.
    void Clamp(const RectT& bounds)
    {
        const T newX = x > bounds.x ? x : bounds.x;
        const T newY = y > bounds.y ? y : bounds.y;
        const T right = bounds.x + bounds.width < x + width ? bounds.x + bounds.width : x + width;
        const T top = bounds.y + bounds.height < y + height ? bounds.y + bounds.height : y + height;
        width = right - newX > T(0) ? right - newX : T(0);
        height = top - newY > T(0) ? top - newY : T(0);
        x = newX;
        y = newY;
    }
    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const RectT& r) const { return !(*this == r); }

    static const char* GetTypeString();
};

template<> inline const char* RectT<float>::GetTypeString() { return "Rectf"; }
template<> inline const char* RectT<int>::GetTypeString() { return "RectInt"; }
template<> inline bool RectT<int>::IsEmpty() const { return width <= 0 || height <= 0; }

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;
