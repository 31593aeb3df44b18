// Scene load time of a large mesh: an OBJ of about one million triangles
// (a 708 x 708 vertex grid with normals and texture coordinates), generated
// here, loaded through the model file entry (parse, half-edge build,
// bounds), and the same file read by Assimp for comparison. The same mesh,
// written as FBX by Assimp's exporter, goes through the FBX import (merged:
// "flat" in the name) and through Assimp's bare import. Figures are bytes
// and triangles per second; the ratios are the paired times.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"

namespace {

constexpr int grid = 708;
constexpr std::int64_t triangles = 2LL * (grid - 1) * (grid - 1);

struct big_obj {
    std::string path;
    std::uintmax_t bytes = 0;

    big_obj()
    {
        path = "/tmp/kesa_bench_mesh_" + std::to_string(getpid()) + ".obj";
        std::ofstream os(path);
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i)
                os << "v " << i * 0.01 << ' ' << j * 0.01 << ' ' << ((i * 7 + j * 3) % 11) * 0.001 << '\n';
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i)
                os << "vt " << i / double(grid - 1) << ' ' << j / double(grid - 1) << '\n';
        os << "vn 0 0 1\n";
        for (int j = 0; j + 1 < grid; ++j)
            for (int i = 0; i + 1 < grid; ++i) {
                const int a = j * grid + i + 1, b = a + 1, c = a + grid + 1, d = a + grid;
                os << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << c << '/' << c << "/1\n";
                os << "f " << a << '/' << a << "/1 " << c << '/' << c << "/1 " << d << '/' << d << "/1\n";
            }
        os.close();
        bytes = std::filesystem::file_size(path);
    }
    ~big_obj() { std::remove(path.c_str()); }
};

big_obj& file()
{
    static big_obj f;
    return f;
}

// The model file entry, then Assimp, on one file of the grid.
void load_into_mesh(benchmark::State& state, const std::string& path, std::uintmax_t bytes)
{
    for (auto _ : state) {
        kesa::sg::model_3d mesh;
        if (!kesa::sg::import_model_file(path, mesh) || mesh.face_count() != triangles)
            state.SkipWithError("the mesh did not load");
        benchmark::DoNotOptimize(mesh.bbox_max_);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.iterations() * triangles),
                                                       benchmark::Counter::kIsRate);
}

void assimp_read(benchmark::State& state, const std::string& path, std::uintmax_t bytes)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene || scene->mNumMeshes == 0)
            state.SkipWithError("Assimp did not read the file");
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.iterations() * triangles),
                                                       benchmark::Counter::kIsRate);
}

void load_obj_into_mesh(benchmark::State& state) { load_into_mesh(state, file().path, file().bytes); }
void assimp_read_same_file(benchmark::State& state) { assimp_read(state, file().path, file().bytes); }

// ASCII FBX: this Assimp does not read its own binary FBX back.
struct big_fbx {
    std::string path;
    std::uintmax_t bytes = 0;

    big_fbx()
    {
        path = "/tmp/kesa_bench_mesh_flat_" + std::to_string(getpid()) + ".fbx";
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file().path, 0);
        Assimp::Exporter exporter;
        if (scene)
            exporter.Export(scene, "fbxa", path);
        bytes = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
    }
    ~big_fbx() { std::remove(path.c_str()); }
};

big_fbx& fbx_file()
{
    static big_fbx f;
    return f;
}

void load_fbx_into_mesh(benchmark::State& state) { load_into_mesh(state, fbx_file().path, fbx_file().bytes); }
void assimp_read_same_fbx(benchmark::State& state) { assimp_read(state, fbx_file().path, fbx_file().bytes); }

BENCHMARK(load_obj_into_mesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(assimp_read_same_file)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(load_fbx_into_mesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(assimp_read_same_fbx)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
