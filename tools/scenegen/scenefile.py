"""The scene description: one JSON file that fixes everything the generator does (rate, length,
seed, array, room, sources, room noise). load() reads and checks it and returns a plain dict;
a wrong file is refused with a message that names the key at fault."""
import json

NOISE_KINDS = ("fan", "white", "pink")
SOURCE_KINDS = ("speech", "babble") + NOISE_KINDS


class SceneError(ValueError):
    """The scene description is missing something or holds a value out of range."""


def _number(table, key, where, low, high):
    if key not in table:
        raise SceneError(f"{where}: '{key}' is missing")
    value = table[key]
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
        raise SceneError(f"{where}: '{key}' must be a number from {low} to {high}, not {value!r}")
    return value


def _table(table, key, where):
    value = table.get(key)
    if not isinstance(value, dict):
        raise SceneError(f"{where}: '{key}' must be an object")
    return value


def _check_source(source, where, seconds):
    kind = source.get("kind")
    if kind not in SOURCE_KINDS:
        raise SceneError(f"{where}: 'kind' must be one of {', '.join(SOURCE_KINDS)}")
    _number(source, "angle_deg", where, -90, 90)
    _number(source, "distance_m", where, 0.3, 20)
    _number(source, "level_dbfs", where, -90, 0)
    if kind in ("speech", "babble") and not (isinstance(source.get("passages"), list)
                                            and source["passages"]):
        raise SceneError(f"{where}: a {kind} source needs a list of 'passages'")
    for i, stretch in enumerate(source.get("active_s", [])):
        ok = (isinstance(stretch, list) and len(stretch) == 2
              and all(isinstance(t, (int, float)) for t in stretch)
              and 0 <= stretch[0] < stretch[1] <= seconds)
        if not ok:
            raise SceneError(f"{where}: active_s[{i}] must be [start, end] within the recording")


def check(scene):
    """Checks a scene dict as load() would; returns it."""
    if not isinstance(scene, dict):
        raise SceneError("the scene description must be a JSON object")
    _number(scene, "rate_hz", "scene", 4000, 48000)
    seconds = _number(scene, "seconds", "scene", 1, 3600)
    _number(scene, "seed", "scene", 0, 2**32 - 1)
    _number(scene, "speed_of_sound_m_s", "scene", 300, 400)
    array = _table(scene, "array", "scene")
    _number(array, "spacing_m", "array", 0.01, 1)
    _number(array, "self_noise_dbfs", "array", -120, -20)
    _number(array, "low_cut_hz", "array", 10, 500)
    room = _table(scene, "room", "scene")
    size = room.get("size_m")
    at = room.get("array_at_m")
    if not (isinstance(size, list) and isinstance(at, list) and len(size) == 3 and len(at) == 3
            and all(0 < a < s for a, s in zip(at, size))):
        raise SceneError("room: 'size_m' and 'array_at_m' must be [x, y, z], the array inside")
    _number(room, "wall_absorption", "room", 0.05, 1)
    _number(room, "reflection_order", "room", 0, 6)
    _check_source(_table(scene, "front", "scene"), "front", seconds)
    if scene["front"]["angle_deg"] != 0:
        raise SceneError("front: 'angle_deg' must be 0, straight ahead of the array")
    sides = scene.get("sides")
    if not isinstance(sides, list):
        raise SceneError("scene: 'sides' must be a list of sources")
    for i, source in enumerate(sides):
        _check_source(source, f"sides[{i}]", seconds)
    noise = _table(scene, "room_noise", "scene")
    _number(noise, "seconds", "room_noise", 10, 30)
    _number(noise, "level_dbfs", "room_noise", -90, 0)
    if noise.get("kind", "fan") not in NOISE_KINDS:
        raise SceneError(f"room_noise: 'kind' must be one of {', '.join(NOISE_KINDS)}")
    return scene


def load(path):
    """Reads and checks the scene description at path."""
    try:
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise SceneError(f"{path}: {e}") from e
    try:
        return check(scene)
    except SceneError as e:
        raise SceneError(f"{path}: {e}") from e
