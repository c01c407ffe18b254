"""A tour of Tavlex on small real problems, each checked against NumPy.

Run with `make demo`. Every section prints what it computed and how far it
is from an independent NumPy/SciPy answer.
"""

import numpy as np

import _Tavlex as tv


def heading(title):
    print()
    print(title)
    print("-" * len(title))


def containers_section():
    heading("Matrices and vectors: a rotation and a heat-diffusion stencil")
    theta = np.pi / 6
    rotation = tv.Matrix(2, 2, [np.cos(theta), -np.sin(theta), np.sin(theta), np.cos(theta)])
    point = tv.Vector([1.0, 0.0])
    # Twelve rotations by 30 degrees bring the point back to where it started.
    turned = point
    for _ in range(12):
        turned = tv.matvec(rotation, turned)
    print("rotation R =", rotation, sep="\n")
    print("R^12 applied to", point, "gives", turned)
    print("R^T R is the identity up to", (rotation.T() @ rotation - tv.Matrix.eye(2)).norm_frobenius())

    # One explicit step of the 1-D heat equation on 6 points as a matrix product.
    n, r = 6, 0.25
    stencil = tv.Matrix(n, n)
    for i in range(n):
        stencil[i, i] = 1 - 2 * r
        if i > 0:
            stencil[i, i - 1] = r
        if i < n - 1:
            stencil[i, i + 1] = r
    u = tv.Vector([0.0, 0.0, 1.0, 1.0, 0.0, 0.0])
    for _ in range(5):
        u = tv.matvec(stencil, u)
    expected = np.linalg.matrix_power(stencil.numpy(), 5) @ np.array([0, 0, 1, 1, 0, 0.0])
    print("temperature after 5 steps:", u)
    print("heat left in the rod:", round(u.sum(), 6), " max |ours - numpy| =",
          np.max(np.abs(u.numpy() - expected)))


def main():
    print("Tavlex", "-", tv.__doc__)
    containers_section()


if __name__ == "__main__":
    main()
