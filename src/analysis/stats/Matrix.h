#pragma once
// The matrix layer of the statistical procedures: Eigen is the storage and the
// arithmetic, under the names below.
//
// The algorithms that the procedures fix step by step (the sweep operator,
// Gauss-Jordan with and without pivot search, Householder reduction with QL
// and its iteration limit, power iteration, varimax) belong in this folder,
// written once on these types with their failure rules and compared in tests
// with Eigen's own solvers and with R, so that two procedures never carry two
// copies of one routine.
//
// These types stay inside this folder and the procedures' .cpp files: no
// procedure's public header names an Eigen type.

#include <Eigen/Core>

namespace stats {

using Matrix = Eigen::MatrixXd; // double, column-major
using Vector = Eigen::VectorXd; // a column
using Index = Eigen::Index;

} // namespace stats
