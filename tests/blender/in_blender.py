"""Inside blender -b: installs and enables the add-on, then one case.

generate: a small sky into the unsaved file's temporary folder, then (the file saved) a 16-bit
one beside it; the world's nodes and image; Cycles frames looking along +X, +Z and +Y hold the
panorama's light in those directions, times the strength the user had set.
bad-preset: a preset that is not one is reported as an error and leaves the world as it was.
interface (blender with a window, on a virtual display): Generate from the panel's button renders
in a worker thread, refuses a second Generate of the same sky meanwhile, and then sets the world.
"""

import math
import os
import sys

import bpy
import numpy as np
from mathutils import Vector

CASE, ARCHIVE, PACKAGE_FOLDER, SCRATCH = sys.argv[sys.argv.index("--") + 1:]
STRENGTH = 0.75
SETTINGS = {"random_seed": 7, "density": 85, "brightness": 70, "A": 60, "B": 55}

bpy.ops.preferences.addon_install(filepath=ARCHIVE)
bpy.ops.preferences.addon_enable(module="vellastrix_sky")
bpy.context.preferences.addons["vellastrix_sky"].preferences.package_folder = PACKAGE_FOLDER
from vellastrix_sky import panorama  # noqa: E402  (importable once installed)

scene = bpy.context.scene
for thing in list(scene.objects):  # the cameras see nothing but the world
    bpy.data.objects.remove(thing)
world = scene.world
sky = world.vellastrix_sky
background = next(n for n in world.node_tree.nodes if n.type == "BACKGROUND")
background.inputs["Strength"].default_value = STRENGTH


def pixels(image):
    """The image's RGB, top row first."""
    width, height = image.size
    values = np.empty(width * height * 4, np.float32)
    image.pixels.foreach_get(values)
    return values.reshape(height, width, 4)[::-1, :, :3]


def links_to(node, socket):
    return [link.from_node for link in node.inputs[socket].links]


def check_world(path, size):
    nodes = world.node_tree.nodes
    output = next(n for n in nodes if n.type == "OUTPUT_WORLD" and n.is_active_output)
    assert links_to(output, "Surface") == [background], "Background -> World Output"
    textures = [n for n in nodes if n.type == "TEX_ENVIRONMENT"]
    assert len(textures) == 1 and links_to(background, "Color") == textures, \
        "one Environment Texture -> Background"
    texture = textures[0]
    assert texture.projection == "EQUIRECTANGULAR"
    assert background.inputs["Strength"].default_value == STRENGTH, "the strength kept"
    image = texture.image
    assert os.path.samefile(bpy.path.abspath(image.filepath), path), (image.filepath, path)
    assert image.colorspace_settings.name == "Linear"
    assert tuple(image.size) == size, tuple(image.size)
    return image


def camera_frame(direction, fov):
    """The mean colour of a tiny Cycles frame of the world from a camera looking along
    `direction`, and the camera's axes (right, up, forward)."""
    data = bpy.data.cameras.new("look")
    data.angle = fov
    camera = bpy.data.objects.new("look", data)
    scene.collection.objects.link(camera)
    camera.rotation_euler = Vector(direction).to_track_quat("-Z", "Y").to_euler()
    bpy.context.view_layer.update()
    scene.camera = camera
    render = scene.render
    render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 64
    scene.cycles.use_denoising = False
    render.resolution_x = render.resolution_y = 24
    render.resolution_percentage = 100
    render.filter_size = 0.01
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    render.image_settings.file_format = "OPEN_EXR"
    render.image_settings.color_depth = "32"
    render.filepath = os.path.join(SCRATCH, "frame.exr")
    bpy.ops.render.render(write_still=True)
    frame = bpy.data.images.load(render.filepath)
    mean = pixels(frame).reshape(-1, 3).mean(axis=0)
    bpy.data.images.remove(frame)
    axes = camera.matrix_world.to_3x3().transposed()
    return mean, (np.array(axes[0]), np.array(axes[1]), -np.array(axes[2]))


def expected(sky_pixels, axes, fov):
    """The panorama's light a perspective camera with these axes sees, on average: the pixels
    whose directions fall in its frame, each weighted by its solid angle and by how densely the
    camera's picture plane samples that angle (1 / cos^3 off the axis)."""
    rows, columns, _ = sky_pixels.shape
    longitude = (0.5 - (np.arange(columns) + 0.5) / columns) * 2 * math.pi
    latitude = (0.5 - (np.arange(rows) + 0.5) / rows) * math.pi
    lat, lon = np.meshgrid(latitude, longitude, indexing="ij")
    d = np.stack([np.cos(lat) * np.cos(lon), np.cos(lat) * np.sin(lon), np.sin(lat)], axis=-1)
    right, up, forward = axes
    f = d @ forward
    reach = math.tan(fov / 2)
    with np.errstate(divide="ignore", invalid="ignore"):
        inside = (f > 0) & (np.abs(d @ right / f) < reach) & (np.abs(d @ up / f) < reach)
    weight = np.where(inside, np.cos(lat) / np.where(inside, f, 1) ** 3, 0)
    return (sky_pixels * weight[..., None]).sum(axis=(0, 1)) / weight.sum()


def generate():
    for name, value in SETTINGS.items():
        setattr(sky, name, value)
    sky.width, sky.output_depth = 1024, "32"
    bpy.ops.vellastrix_sky.generate()
    unsaved = os.path.join(bpy.app.tempdir, "vellastrix-sky-World.exr")
    image = check_world(unsaved, (1024, 512))

    # The file holds the float samples of these settings (where the package renders them; the
    # program's otherwise).
    import vellastrix
    from vellastrix_sky import settings_of
    package_renders = panorama.package_has_projection(vellastrix)
    sky_pixels = pixels(image)
    if package_renders:
        want = vellastrix.render(1024, 512, projection="equirect", depth=32, settings=settings_of(sky))
        assert np.array_equal(sky_pixels, want), "the EXR's samples are the package's"
    assert sky_pixels.max() > 0.2 and sky_pixels.std() > 0.01, "a sky with something in it"

    # The centre, the zenith, and the left (+Y), which a mirrored panorama would get wrong.
    for direction, fov in (((1, 0, 0), math.radians(30)), ((0, 0, 1), math.radians(24)),
                           ((0, 1, 0), math.radians(30))):
        seen, axes = camera_frame(direction, fov)
        light = STRENGTH * expected(sky_pixels, axes, fov)
        print(f"looking along {direction}: frame {seen}, panorama {light}")
        assert np.all(np.abs(seen - light) <= 0.04 * light.max() + 0.001), (direction, seen, light)

    # Saved: a 16-bit panorama beside the .blend, through the same texture node.
    bpy.ops.wm.save_as_mainfile(filepath=os.path.join(SCRATCH, "scene.blend"))
    sky.output_depth = "16"
    bpy.ops.vellastrix_sky.generate()
    image = check_world(os.path.join(SCRATCH, "vellastrix-sky-World.png"), (1024, 512))
    # The same sky in 16 bits: the float samples within a step of the filter's 0..32768 scale,
    # but where the float's brightest stars go past 1 and are drawn in their own light.
    off = np.abs(pixels(image) - np.clip(sky_pixels, 0, 1)) * 65535 > 2.5
    assert off.mean() < 0.01, f"{off.mean():.2%} of the 16-bit samples differ from the float ones"


def state():
    tree = world.node_tree
    return (sorted(n.name for n in tree.nodes),
            sorted((l.from_node.name, l.to_node.name) for l in tree.links),
            background.inputs["Strength"].default_value, tuple(background.inputs["Color"].default_value),
            {name: getattr(sky, name) if not hasattr(getattr(sky, name), "__len__")
             else tuple(getattr(sky, name)) for name in sky.bl_rna.properties.keys() if name != "rna_type"})


def bad_preset():
    # Shorter than a preset's version number, missing, a folder.
    path = os.path.join(SCRATCH, "bad.q9r")
    with open(path, "wb") as f:
        f.write(b"q9")
    before = state()
    for target in (path, os.path.join(SCRATCH, "missing.q9r"), SCRATCH):
        try:
            bpy.ops.vellastrix_sky.open_preset(filepath=target)
        except RuntimeError as report:  # Blender hands an operator's error report to scripts so
            print(f"reported: {report}")
            assert "Error: Vellastrix: cannot open the preset" in str(report), str(report)
        else:
            raise AssertionError(f"{target}: no error reported")
        assert state() == before, "the world untouched"


def interface():
    window = bpy.context.window_manager.windows[0]
    area = next(a for a in window.screen.areas if a.type == "VIEW_3D")
    sky.width = 2048

    def press_generate():
        with bpy.context.temp_override(window=window, area=area):
            assert bpy.ops.vellastrix_sky.generate("INVOKE_DEFAULT") == {"RUNNING_MODAL"}
            try:
                bpy.ops.vellastrix_sky.generate("INVOKE_DEFAULT")
            except RuntimeError as report:
                assert "being rendered already" in str(report), str(report)
            else:
                raise AssertionError("a second Generate was not refused")
        assert not [n for n in world.node_tree.nodes if n.type == "TEX_ENVIRONMENT"], \
            "the world changed before the render was done"

    def watch(waited=[0]):
        waited[0] += 1
        if any(n.type == "TEX_ENVIRONMENT" for n in world.node_tree.nodes):
            check_world(os.path.join(bpy.app.tempdir, "vellastrix-sky-World.exr"), (2048, 1024))
            print(f"{CASE}: passed")
        elif waited[0] < 120:
            return 0.5
        bpy.ops.wm.quit_blender()

    def guarded(step):  # a failure in a timer is printed; the missing "passed" fails the test
        def run():
            try:
                return step()
            except Exception:
                import traceback
                traceback.print_exc()
                bpy.ops.wm.quit_blender()
        return run

    bpy.app.timers.register(guarded(press_generate), first_interval=1.0)
    bpy.app.timers.register(guarded(watch), first_interval=1.5)


{"generate": generate, "bad-preset": bad_preset, "interface": interface}[CASE]()
if CASE != "interface":
    print(f"{CASE}: passed")
