"""Vellastrix Sky: a star and nebula panorama as the world of a Blender scene.

World properties > Vellastrix Sky holds the parameters by name, the panorama's size and depth,
and Generate, which renders the panorama through the vellastrix Python package, writes it beside
the .blend file (Blender's temporary folder while the file is unsaved), loads it as a Linear image
and wires Environment Texture -> Background -> World Output, keeping the Background's strength.
"""

import os
import random
import threading

import bpy
from bpy.props import (EnumProperty, FloatVectorProperty, IntProperty, PointerProperty,
                       StringProperty)

from . import panorama

bl_info = {
    "name": "Vellastrix Sky",
    "description": "Stars and nebulae as the world's panorama",
    "author": "Vellastrix developers",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "Properties > World > Vellastrix Sky",
    "category": "Lighting",
}

# The filter's parameters as the package names them: its colours (each three channels
# "<name> red/green/blue", 0..255), its values on a 0 to 100 scale, the glue and the seed.
COLOURS = ("color A1", "color A2", "color B1", "color B2")
VALUES = ("A", "B", "density", "brightness", "star scale", "nebula scale", "texture", "contrast",
          "fibrousness", "depth", "opacity", "color")
CHANNELS = ("red", "green", "blue")
# Dice: the values it draws and their ranges (star scale always 35; glue untouched).
DICE_RANGES = {"brightness": (25, 75), "density": (10, 100), "nebula scale": (15, 60),
               "texture": (0, 100), "contrast": (30, 95), "star scale": (35, 35),
               "fibrousness": (30, 70), "opacity": (0, 60), "A": (20, 75), "B": (20, 75),
               "color": (10, 75), "depth": (0, 50)}
SEED_MAX = 2147483647


def identifier(name):
    """The property's identifier for a parameter's name ("random seed" -> "random_seed")."""
    return name.lower().replace(" ", "_")


def addon_preferences(context):
    return context.preferences.addons[__package__].preferences


def package(context):
    return panorama.load_package(addon_preferences(context).package_folder)


def _settings_class(factory, glues):
    """The world's settings, their defaults the filter's factory settings and its glue modes
    when the package can be imported as the add-on is enabled (else the middle of each range
    and the normal glue alone, until the package's folder is set in the preferences)."""
    def value(name):
        return factory.get(name, 50)

    def colour(name):
        return tuple(factory.get(f"{name} {c}", 128) / 255 for c in CHANNELS)

    annotations = {
        **{identifier(name): IntProperty(name=name, min=0, max=100, default=value(name))
           for name in VALUES},
        **{identifier(name): FloatVectorProperty(name=name, subtype="COLOR_GAMMA", size=3, min=0.0,
                                                 max=1.0, default=colour(name))
           for name in COLOURS},
        "glue": EnumProperty(name="glue", items=[(name, name, "") for name in glues],
                             default=factory.get("glue", glues[0])),
        "random_seed": IntProperty(name="random seed", min=0, max=SEED_MAX,
                                   default=factory.get("random seed", 0) & SEED_MAX),
        "width": IntProperty(name="Width", description="The panorama's width; its height is half",
                             min=16, max=65536, default=4096),
        "output_depth": EnumProperty(name="Depth", default="32", items=(
            ("16", "16-bit PNG", "16-bit linear samples"),
            ("32", "Float EXR", "32-bit float linear samples"))),
    }
    return type("VellastrixSkySettings", (bpy.types.PropertyGroup,), {"__annotations__": annotations})


def settings_of(sky):
    """The panel's values as the package's settings by name."""
    values = {name: getattr(sky, identifier(name)) for name in VALUES}
    for name in COLOURS:
        for channel, value in zip(CHANNELS, getattr(sky, identifier(name))):
            values[f"{name} {channel}"] = round(value * 255)
    values["glue"] = sky.glue
    values["random seed"] = sky.random_seed
    return values


def set_settings(sky, values):
    """Puts the package's settings by name (a complete set) into the panel."""
    for name in VALUES:
        setattr(sky, identifier(name), min(100, max(0, values[name])))
    for name in COLOURS:
        setattr(sky, identifier(name), tuple(values[f"{name} {c}"] / 255 for c in CHANNELS))
    sky.glue = values["glue"]
    sky.random_seed = values["random seed"] & SEED_MAX


def world_sky(context):
    world = getattr(context, "world", None) or context.scene.world
    return world, (world.vellastrix_sky if world else None)


class _WorldOperator:
    @classmethod
    def poll(cls, context):
        return (getattr(context, "world", None) or context.scene.world) is not None


class VELLASTRIX_OT_factory(_WorldOperator, bpy.types.Operator):
    """Sets the parameters to the filter's factory settings"""
    bl_idname = "vellastrix_sky.factory"
    bl_label = "Factory Settings"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        try:
            set_settings(world_sky(context)[1], package(context).settings())
        except Exception as error:
            self.report({"ERROR"}, f"Vellastrix: {error}")
            return {"CANCELLED"}
        return {"FINISHED"}


class VELLASTRIX_OT_dice(_WorldOperator, bpy.types.Operator):
    """Random settings: values, colours and seed (the glue stays)"""
    bl_idname = "vellastrix_sky.dice"
    bl_label = "Dice"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        sky = world_sky(context)[1]
        for name, (lo, hi) in DICE_RANGES.items():
            setattr(sky, identifier(name), random.randint(lo, hi))
        for name in COLOURS:
            # A random colour drawn towards its own grey, more so most of the time.
            rgb = [random.random() for _ in CHANNELS]
            grey = 0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]
            keep = 0.88 if random.random() > 0.5 else 0.25
            setattr(sky, identifier(name), tuple(v * keep + grey * (1 - keep) for v in rgb))
        sky.random_seed = random.randint(0, 2047)
        return {"FINISHED"}


class VELLASTRIX_OT_open_preset(_WorldOperator, bpy.types.Operator):
    """Reads a preset (.q9r settings file) into the parameters"""
    bl_idname = "vellastrix_sky.open_preset"
    bl_label = "Open Preset"
    bl_options = {"REGISTER", "UNDO"}

    filepath: StringProperty(subtype="FILE_PATH")
    filter_glob: StringProperty(default="*.q9r", options={"HIDDEN"})

    def invoke(self, context, event):
        context.window_manager.fileselect_add(self)
        return {"RUNNING_MODAL"}

    def execute(self, context):
        try:
            values = package(context).read_preset(bpy.path.abspath(self.filepath))
        except Exception as error:
            self.report({"ERROR"}, f"Vellastrix: cannot open the preset: {error}")
            return {"CANCELLED"}
        set_settings(world_sky(context)[1], values)
        self.report({"INFO"}, f"Vellastrix: opened {os.path.basename(self.filepath)}")
        return {"FINISHED"}


def output_stem(world):
    """Beside the .blend file, or in Blender's temporary folder while it is unsaved."""
    folder = os.path.dirname(bpy.data.filepath) if bpy.data.filepath else bpy.app.tempdir
    name = bpy.path.clean_name(world.name)
    return os.path.join(folder, f"vellastrix-sky-{name}")


def set_world(world, path):
    """Loads the panorama as a Linear image and wires it as the world's background, keeping the
    Background's strength (and anything else the user had set on it)."""
    image = next((i for i in bpy.data.images if bpy.path.abspath(i.filepath) == path), None)
    if image is None:
        image = bpy.data.images.load(path)
    else:
        image.reload()
    image.colorspace_settings.name = "Linear"
    world.use_nodes = True
    nodes, links = world.node_tree.nodes, world.node_tree.links
    output = next((n for n in nodes if n.type == "OUTPUT_WORLD" and n.is_active_output), None)
    output = output or next((n for n in nodes if n.type == "OUTPUT_WORLD"), None)
    output = output or nodes.new("ShaderNodeOutputWorld")
    background = next((n for n in nodes if n.type == "BACKGROUND"), None)
    if background is None:
        background = nodes.new("ShaderNodeBackground")
        background.location = (output.location.x - 250, output.location.y)
    texture = next((n for n in nodes if n.type == "TEX_ENVIRONMENT" and n.name.startswith("Vellastrix")), None)
    if texture is None:
        texture = nodes.new("ShaderNodeTexEnvironment")
        texture.name = texture.label = "Vellastrix Sky"
        texture.location = (background.location.x - 320, background.location.y)
    texture.image = image
    texture.projection = "EQUIRECTANGULAR"
    links.new(texture.outputs["Color"], background.inputs["Color"])
    links.new(background.outputs["Background"], output.inputs["Surface"])
    return image


class _Job:
    """One panorama render: what the worker thread may touch (no Blender data), read from the
    world's settings in the main thread."""

    def __init__(self, context):
        world, sky = world_sky(context)
        self.world_name = world.name
        self.stem = output_stem(world)
        self.package = package(context)
        self.settings = settings_of(sky)
        self.width = sky.width - sky.width % 2  # the panorama's height is half its width
        self.depth = int(sky.output_depth)
        self.program = addon_preferences(context).program
        self.done, self.stop, self.result = 0.0, False, None

    def render(self, progress):
        return panorama.render_file(self.package, self.stem, self.width, self.settings, self.depth,
                                    progress, lambda: self.stop, self.program)

    def run(self):
        """The worker thread's part: the outcome is handed to the main thread, which reports it."""
        try:
            self.result = ("ok", self.render(self._progress))
        except Exception as error:
            self.result = ("error", error)

    def _progress(self, fraction):
        self.done = fraction


# Worlds whose sky is being rendered in the interface: one render of a world's file at a time.
_rendering = set()


class VELLASTRIX_OT_generate(_WorldOperator, bpy.types.Operator):
    """Renders the panorama and sets it as the world's background"""
    bl_idname = "vellastrix_sky.generate"
    bl_label = "Generate"

    def _job(self, context):
        job = _Job(context)
        if job.world_name in _rendering:
            raise RuntimeError(f"the sky of {job.world_name} is being rendered already")
        return job

    def _finish(self, job, path):
        set_world(bpy.data.worlds[job.world_name], path)
        self.report({"INFO"}, f"Vellastrix: the world's sky is {path}")
        return {"FINISHED"}

    def _fail(self, error):
        self.report({"ERROR"}, f"Vellastrix: {error}")
        return {"CANCELLED"}

    def execute(self, context):
        # Scripts and background runs: the render in this thread, progress on the terminal.
        wm = context.window_manager
        try:
            job = self._job(context)
            wm.progress_begin(0, 100)
            try:
                path = job.render(lambda fraction: wm.progress_update(round(fraction * 100)))
            finally:
                wm.progress_end()
            return self._finish(job, path)
        except Exception as error:
            return self._fail(error)

    def invoke(self, context, event):
        # In the interface the render runs in a thread of its own, so Blender stays responsive;
        # a timer shows its progress in the status bar and Esc stops it.
        try:
            self._render = self._job(context)
        except Exception as error:
            return self._fail(error)
        _rendering.add(self._render.world_name)
        self._thread = threading.Thread(target=self._render.run, daemon=True)
        self._thread.start()
        wm = context.window_manager
        self._timer = wm.event_timer_add(0.2, window=context.window)
        wm.modal_handler_add(self)
        wm.progress_begin(0, 100)
        return {"RUNNING_MODAL"}

    def modal(self, context, event):
        job = self._render
        if event.type == "ESC":
            job.stop = True
            return {"RUNNING_MODAL"}
        if event.type != "TIMER":
            return {"PASS_THROUGH"}
        wm = context.window_manager
        percent = round(job.done * 100)
        wm.progress_update(percent)
        context.workspace.status_text_set(
            f"Vellastrix: rendering the {job.width} x {job.width // 2} sky, {percent}% (Esc stops)")
        if self._thread.is_alive():
            return {"PASS_THROUGH"}
        wm.event_timer_remove(self._timer)
        wm.progress_end()
        context.workspace.status_text_set(None)
        _rendering.discard(job.world_name)
        kind, value = job.result
        if kind == "error":
            if isinstance(value, panorama.Cancelled):
                self.report({"WARNING"}, "Vellastrix: stopped; the world is unchanged")
                return {"CANCELLED"}
            return self._fail(value)
        try:
            return self._finish(job, value)
        except Exception as error:
            return self._fail(error)


class VELLASTRIX_PT_world(bpy.types.Panel):
    bl_label = "Vellastrix Sky"
    bl_space_type = "PROPERTIES"
    bl_region_type = "WINDOW"
    bl_context = "world"

    @classmethod
    def poll(cls, context):
        return context.world is not None

    def draw(self, context):
        layout = self.layout
        sky = context.world.vellastrix_sky
        try:
            package(context)
        except Exception as error:
            box = layout.box()
            box.label(text="The vellastrix package cannot be imported:", icon="ERROR")
            box.label(text=str(error))
            box.label(text="Set its folder in the add-on's preferences.")
        row = layout.row(align=True)
        row.operator(VELLASTRIX_OT_open_preset.bl_idname, icon="FILEBROWSER")
        row.operator(VELLASTRIX_OT_dice.bl_idname, icon="MOD_NOISE")
        row.operator(VELLASTRIX_OT_factory.bl_idname, icon="LOOP_BACK")
        column = layout.column(align=True)
        column.use_property_split = True
        column.prop(sky, "random_seed")
        column.prop(sky, "glue")
        for name in VALUES:
            column.prop(sky, identifier(name))
        column = layout.column(align=True)
        column.use_property_split = True
        for name in COLOURS:
            column.prop(sky, identifier(name))
        column = layout.column()
        column.use_property_split = True
        column.prop(sky, "width")
        column.label(text=f"{sky.width} x {sky.width // 2} panorama")
        column.prop(sky, "output_depth")
        layout.operator(VELLASTRIX_OT_generate.bl_idname, icon="WORLD")


class VellastrixSkyPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    package_folder: StringProperty(
        name="Package folder", subtype="DIR_PATH", update=lambda self, context: _reregister(),
        description="The folder that holds the vellastrix package (a build's python folder); "
                    "empty: Python's own paths, where cmake --install puts it")

    program: StringProperty(
        name="Program", subtype="FILE_PATH",
        description="The vellastrix program, which renders the panorama while the package cannot; "
                    "empty: vellastrix on the PATH, else the build tree's beside the package")

    def draw(self, context):
        self.layout.prop(self, "package_folder")
        self.layout.prop(self, "program")


CLASSES = (VELLASTRIX_OT_factory,
           VELLASTRIX_OT_dice, VELLASTRIX_OT_open_preset, VELLASTRIX_OT_generate,
           VELLASTRIX_PT_world)


_registered = []


def _settings_of_package():
    try:
        addon = bpy.context.preferences.addons.get(__package__)
        found = panorama.load_package(addon.preferences.package_folder if addon else "")
        return _settings_class(found.settings(), found.glue_names())
    except Exception:  # the panel tells how to find the package
        return _settings_class({}, ["normal"])


def _reregister():
    """The world's settings again, once the package's folder is set: the values a world holds
    stay (Blender keeps them by name)."""
    del bpy.types.World.vellastrix_sky
    bpy.utils.unregister_class(_registered[0])
    _registered[0] = _settings_of_package()
    bpy.utils.register_class(_registered[0])
    bpy.types.World.vellastrix_sky = PointerProperty(type=_registered[0])


def register():
    # The preferences first: they say where the package is.
    bpy.utils.register_class(VellastrixSkyPreferences)
    _registered[:] = [_settings_of_package(), *CLASSES]
    for cls in _registered:
        bpy.utils.register_class(cls)
    bpy.types.World.vellastrix_sky = PointerProperty(type=_registered[0])


def unregister():
    del bpy.types.World.vellastrix_sky
    for cls in reversed(_registered):
        bpy.utils.unregister_class(cls)
    bpy.utils.unregister_class(VellastrixSkyPreferences)
