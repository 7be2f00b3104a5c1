/*
 * Supplies the plain float triples for positions and angles. Their memory layout is shared with
 * the engine, so adding a field or a virtual method would break calls that pass them.
 */
#ifndef SDK_MATHLIB_VECTOR_H
#define SDK_MATHLIB_VECTOR_H

typedef float vec_t;

// Three floats, passed and returned by value across the engine boundary.
class Vector
{
public:
    vec_t x, y, z;

    Vector() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector(vec_t X, vec_t Y, vec_t Z) : x(X), y(Y), z(Z) {}
    void Init(vec_t X = 0.0f, vec_t Y = 0.0f, vec_t Z = 0.0f)
    {
        x = X;
        y = Y;
        z = Z;
    }
    // Counts on x, y and z lying next to each other: index 1 reads y. The index must be 0 to 2.
    vec_t operator[](int i) const { return (&x)[i]; }
    vec_t &operator[](int i) { return (&x)[i]; }
    Vector operator+(const Vector &v) const { return Vector(x + v.x, y + v.y, z + v.z); }
    Vector operator-(const Vector &v) const { return Vector(x - v.x, y - v.y, z - v.z); }
    Vector operator*(float f) const { return Vector(x * f, y * f, z * f); }
    // Compares exactly, with no tolerance.
    bool operator==(const Vector &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector &v) const { return !(*this == v); }
    // Avoids the square root: (3, 4, 0) gives 25, to be compared with a squared distance.
    vec_t LengthSqr() const { return x * x + y * y + z * z; }
};

// Pitch, yaw, roll in degrees.
class QAngle
{
public:
    vec_t x, y, z;

    QAngle() : x(0.0f), y(0.0f), z(0.0f) {}
    QAngle(vec_t X, vec_t Y, vec_t Z) : x(X), y(Y), z(Z) {}
    void Init(vec_t X = 0.0f, vec_t Y = 0.0f, vec_t Z = 0.0f)
    {
        x = X;
        y = Y;
        z = Z;
    }
    vec_t operator[](int i) const { return (&x)[i]; }
    vec_t &operator[](int i) { return (&x)[i]; }
};

#endif
