// boglenetdata: turns the drawing of BOGLENET's 3D lettering into the object source that
// bogletool compiles into NAME.3D.
//
//   boglenetdata SOURCE OBJECT.TXT
//
// Source, one statement a line ('#' starts a comment):
//   cell W H          width (along X) and height (along Y) of one cell of the drawing
//   depth D           thickness of the lettering along Z (it is centred on Z = 0)
//   side S            colour section of the side faces
//   row CELLS         one row of the drawing, top row first: '.' is empty, a digit 1-9 fills
//                     the cell and names the colour section of its front and back faces
//
// The drawing lies in the X-Y plane centred on the origin, reading along +X with its top row
// toward -Y. Every filled cell becomes a front face (Z = +D/2) and a back face (Z = -D/2) of
// two triangles each; each cell edge that borders an empty cell becomes a side wall of two
// triangles. Corners are shared, so the object has one vertex per used grid corner and layer.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& where, const std::string& msg) {
    std::cerr << "boglenetdata: " << where << ": " << msg << "\n";
    std::exit(1);
}

struct Drawing {
    double cellW = 0.1, cellH = 0.1, depth = 0.1;
    int side = 1;
    std::vector<std::string> rows;
};

Drawing Read(const char* path) {
    std::ifstream in(path);
    if (!in) Die(path, "cannot open");
    Drawing d;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string where = std::string(path) + ":" + std::to_string(n);
        if (auto p = line.find('#'); p != std::string::npos) line.erase(p);
        std::istringstream ss(line);
        std::string cmd;
        if (!(ss >> cmd)) continue;
        if (cmd == "cell") {
            if (!(ss >> d.cellW >> d.cellH) || d.cellW <= 0 || d.cellH <= 0)
                Die(where, "expected: cell W H (both above 0)");
        } else if (cmd == "depth") {
            if (!(ss >> d.depth) || d.depth <= 0) Die(where, "expected: depth D (above 0)");
        } else if (cmd == "side") {
            if (!(ss >> d.side) || d.side < 1 || d.side > 255) Die(where, "expected: side 1-255");
        } else if (cmd == "row") {
            std::string cells;
            ss >> cells;
            for (char c : cells) {
                if (c != '.' && (c < '1' || c > '9'))
                    Die(where, std::string("bad cell '") + c + "'");
            }
            d.rows.push_back(cells);
        } else {
            Die(where, "unknown statement: " + cmd);
        }
    }
    if (d.rows.empty()) Die(path, "no rows");
    return d;
}

class Builder {
  public:
    explicit Builder(const Drawing& d) : d_(d) {
        for (const auto& r : d.rows) cols_ = std::max(cols_, static_cast<int>(r.size()));
    }

    int Cell(int r, int c) const {
        if (r < 0 || r >= static_cast<int>(d_.rows.size()) || c < 0) return 0;
        const std::string& row = d_.rows[static_cast<size_t>(r)];
        if (c >= static_cast<int>(row.size()) || row[static_cast<size_t>(c)] == '.') return 0;
        return row[static_cast<size_t>(c)] - '0';
    }

    // The vertex at grid corner (r, c) on the front (layer 1) or back (layer 0).
    int Corner(int r, int c, int layer) {
        auto key = std::make_tuple(r, c, layer);
        if (auto it = index_.find(key); it != index_.end()) return it->second;
        const double x = (c - cols_ / 2.0) * d_.cellW;
        const double y = (r - static_cast<double>(d_.rows.size()) / 2.0) * d_.cellH;
        const double z = layer ? d_.depth / 2 : -d_.depth / 2;
        char buf[96];
        std::snprintf(buf, sizeof buf, "vertex %.5f %.5f %.5f", x, y, z);
        verts_.push_back(buf);
        const int i = static_cast<int>(verts_.size()) - 1;
        index_[key] = i;
        return i;
    }

    // A quad a-b-c-d as two triangles; ref is a vertex off the quad's plane.
    void Quad(int a, int b, int c, int d, int ref, int section) {
        Plane(a, b, c, ref, section);
        Plane(a, c, d, ref, section);
    }

    void Build() {
        for (int r = 0; r < static_cast<int>(d_.rows.size()); ++r) {
            for (int c = 0; c < cols_; ++c) {
                const int s = Cell(r, c);
                if (!s) continue;
                const int f00 = Corner(r, c, 1), f01 = Corner(r, c + 1, 1);
                const int f11 = Corner(r + 1, c + 1, 1), f10 = Corner(r + 1, c, 1);
                const int b00 = Corner(r, c, 0), b01 = Corner(r, c + 1, 0);
                const int b11 = Corner(r + 1, c + 1, 0), b10 = Corner(r + 1, c, 0);
                Quad(f00, f01, f11, f10, b00, s);
                Quad(b00, b01, b11, b10, f00, s);
                if (!Cell(r - 1, c)) Quad(f00, f01, b01, b00, f10, d_.side);
                if (!Cell(r + 1, c)) Quad(f10, f11, b11, b10, f00, d_.side);
                if (!Cell(r, c - 1)) Quad(f00, f10, b10, b00, f01, d_.side);
                if (!Cell(r, c + 1)) Quad(f01, f11, b11, b01, f00, d_.side);
            }
        }
    }

    void Write(const char* path, const char* source) const {
        std::ofstream out(path);
        if (!out) Die(path, "cannot write");
        out << "# Written by boglenetdata from " << source << "\n";
        for (const auto& v : verts_) out << v << "\n";
        for (const auto& p : planes_) out << p << "\n";
        if (!out) Die(path, "cannot write");
    }

  private:
    void Plane(int a, int b, int c, int ref, int section) {
        planes_.push_back("plane " + std::to_string(a) + " " + std::to_string(b) + " " +
                          std::to_string(c) + " " + std::to_string(ref) + " " +
                          std::to_string(section));
    }

    const Drawing& d_;
    int cols_ = 0;
    std::map<std::tuple<int, int, int>, int> index_;
    std::vector<std::string> verts_, planes_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: boglenetdata SOURCE OBJECT.TXT\n";
        return 2;
    }
    Drawing d = Read(argv[1]);
    Builder b(d);
    b.Build();
    b.Write(argv[2], argv[1]);
    return 0;
}
