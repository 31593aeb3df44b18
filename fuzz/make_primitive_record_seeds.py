#!/usr/bin/env python3
"""Seeds of the primitive record fuzz target, made from the scene document
seeds: the root's element (with its children) as a .trd entry, as a record
entry with a preset entry, and a selection record. The first byte picks the
reader: 't' .trd import, 'r' record, 's' selection."""
import os
import re

here = os.path.dirname(os.path.abspath(__file__))
text = open(os.path.join(here, "corpus", "scene_graph", "scene.txt")).read()
start = text.index("<null_primitive>")
end = text.index("</null_primitive>", start) + len("</null_primitive>")
# The root's own id 0 would name the root: give the element id 5.
element = re.sub(r"<id>\s*0\s*</id>", "<id>\n5\n</id>", text[start:end], count=1)
out = os.path.join(here, "corpus", "primitive_records")
os.makedirs(out, exist_ok=True)
trd = ("t<primitive_save>\n<primitive_save_iter>\n<key> 5 </key>\n<type>\n7\n</type>\n<data>\n" + element +
       "\n</data>\n</primitive_save_iter>\n<primitive_save_iter>\n<key> 6 </key>\n<type>\n7\n</type>\n"
       "<parent_id> 5 </parent_id>\n<data>\n" + element + "\n</data>\n</primitive_save_iter>\n</primitive_save>\n")
record = ("r<primitive_save>\n<sg_list_iter>\n<key> 5 </key>\n<type>\n7\n</type>\n<data>\n" + element +
          "\n</data>\n<sak>\n<sak_id>\n0</sak_id>\n<sakd>\n<sakd>\n<sg_id>\n5\n</sg_id>\n"
          "<primitive_animation_key_id>\n1\n</primitive_animation_key_id>\n<fix_preset_id>\n-1\n"
          "</fix_preset_id>\n</sakd>\n</sakd>\n</sak>\n</sg_list_iter>\n</primitive_save>\n")
selection = ("s<primitive_selection>\n<cur_sel>\n1</cur_sel>\n<sg_list_iter>\n<key> 1 </key>\n</sg_list_iter>\n"
             "<sg_list_iter>\n<key> 2 </key>\n</sg_list_iter>\n</primitive_selection>\n")
for name, body in (("trd.txt", trd), ("record.txt", record), ("selection.txt", selection)):
    with open(os.path.join(out, name), "w") as f:
        f.write(body)
