"""Reading the car traces a copy writes with QV_CAR_TRACE=<file>.

pos <race step> <player id> <x> <y> <z> <speed> <local>
state <race step> <player id> <behind> <correction> <contacts>
"""
import collections
import math


class CarTrace:
    """One copy's trace: where each car was at each traced step, and the
    car states it took from the other machines."""

    def __init__(self, path):
        # player id -> race step -> ((x, y, z), speed, own car)
        self.cars = collections.defaultdict(dict)
        self.states = collections.Counter()  # player id -> states taken
        self.corrections = []  # metres, of cars that meet others
        self.correction_steps = []  # the race step of each of them
        with open(path) as lines:
            for line in lines:
                word, *rest = line.split()
                if word == 'pos':
                    step, player, x, y, z, speed, local = rest
                    self.cars[player][int(step)] = ((float(x), float(y), float(z)), float(speed), local == '1')
                elif word == 'state':
                    self.states[rest[1]] += 1
                    if rest[4] == '1':
                        self.corrections.append(float(rest[3]))
                        self.correction_steps.append(int(rest[0]))

    def own_cars(self):
        return {player for player, track in self.cars.items() if any(own for _, _, own in track.values())}

    def moved(self, player):
        """The metres the car covered, and its top speed."""
        track = self.cars.get(player, {})
        steps = sorted(track)
        metres = sum(math.dist(track[a][0], track[b][0]) for a, b in zip(steps, steps[1:]))
        return metres, max((speed for _, speed, _ in track.values()), default=0)

    def first_step(self):
        return min((min(track) for track in self.cars.values() if track), default=0)

    def apart_from(self, owner, player, faster_than=5, driving_steps=100, since=0):
        """How far the car lies here from where its owner's trace has it at
        the same steps from `since` on, above the speed; and how often it
        stood here after its owner had driven above that speed for
        `driving_steps` (a second: a car state takes a few tenths to arrive,
        so at the start a car rightly stands here a moment after its owner
        drove off)."""
        apart, standing = [], 0
        track = owner.cars.get(player, {})
        for step, (where, speed, _) in track.items():
            seen = self.cars.get(player, {}).get(step)
            if seen is None or speed <= faster_than or step < since:
                continue
            apart.append(math.dist(where, seen[0]))
            driving = all(track.get(earlier, (None, 0))[1] > faster_than
                          for earlier in range(step - driving_steps, step, 10))
            standing += driving and seen[1] < 0.5
        return apart, standing


def percentile(values, fraction):
    values = sorted(values)
    return values[min(int(len(values) * fraction), len(values) - 1)] if values else math.nan
