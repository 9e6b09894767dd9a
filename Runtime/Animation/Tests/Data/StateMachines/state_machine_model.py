#!/usr/bin/env python3
"""A small model of one controller state machine, frame by frame, for the state machine tests.

Every state plays one clip of length 1 through a one-leaf tree; the sub-graph is one motion set: a
state-machine mixer whose three slots hold mixer A, mixer B and the snapshot S (in that order at the
start), each state mixer with one clip input and the snapshot as its last input. The model runs the
scenarios below and writes, for each, its description and one expectation line per frame:
    python3 state_machine_model.py > state_machines.txt
The controller around the machine is modelled as far as the tests need it: the consumed triggers are
reset after the update and a Play/CrossFade writes the request and sets the goto flag.
"""
import math

INF = float('inf')


class Cond:
    def __init__(self, mode, pid, thr=0.0):
        self.mode, self.pid, self.thr = mode, pid, thr


class Trans:
    def __init__(self, dest, conds=(), exit=None, dur=0.0, offset=0.0, fixed=False, source=0, ordered=True, self_=False):
        self.dest, self.conds, self.exit, self.dur, self.offset = dest, list(conds), exit, dur, offset
        self.fixed, self.source, self.ordered, self.self_ = fixed, source, ordered, self_


class State:
    def __init__(self, name, clip, speed=1.0, speed_param=0, trans=(), write_defaults=True):
        self.name, self.clip, self.speed, self.speed_param = name, clip, speed, speed_param
        self.trans, self.write_defaults = list(trans), write_defaults


class Selector:
    def __init__(self, path, entry, trans):
        self.path, self.entry, self.trans = path, entry, trans  # trans: [(dest, [Cond])]


class Mixer:
    def __init__(self, label):
        self.label = label
        self.w = [0.0, 0.0]  # clip input, snapshot
        self.clip = -1
        self.time = 0.0
        self.flags = 128


class Machine:
    def __init__(self, states, anys, selectors, params, default=0):
        self.states, self.anys, self.selectors = states, anys, selectors
        self.params = dict(params)  # id -> [type, value]
        self.cur, self.nxt, self.exit = default, 0, 0
        self.tidx, self.tsrc, self.ttype = -1, -1, 1
        self.cur_t = self.nxt_t = 0.0
        self.cur_d = self.nxt_d = 0.0
        self.t_start = self.t_time = self.t_dur = self.t_off = 0.0
        self.interrupted = self.in_t = self.dynamic = self.goto = self.fixed = self.clean = False
        self.A, self.B, self.S = Mixer('A'), Mixer('B'), Mixer('S')
        self.slots = [self.A, self.B, self.S]
        self.sw = [1.0, 0.0, 0.0]
        self.req = dict(state=0, norm=0.0, dur=0.0, ttime=0.0, offset=0.0, fixed=False)
        self.consumed = set()
        self.messages = []

    # -- parameters --
    def value(self, pid, types):
        p = self.params.get(pid)
        if p is None or p[0] not in types:
            return None
        return p[1]

    def condition(self, c):
        p = self.params.get(c.pid)
        if p is None:
            return False
        t, v = p
        if t in (4, 9):
            return bool(v) if c.mode == 1 else (not v) if c.mode == 2 else False
        if t == 3:
            v = float(v)
            return {6: v == c.thr, 7: not (v == c.thr), 3: v > c.thr, 4: v < c.thr}.get(c.mode, False)
        if t == 1:
            return {3: v > c.thr, 4: v < c.thr}.get(c.mode, False)
        return False

    def consume(self, conds):
        for c in conds:
            p = self.params.get(c.pid)
            if c.mode == 1 and p is not None and p[0] == 9:
                self.consumed.add(c.pid)

    # -- graph --
    def current_mixer(self):
        return self.slots[2] if self.interrupted else self.slots[0]

    def next_mixer(self):
        return self.slots[1]

    def set_flags(self, code, port):
        m = self.slots[port]
        if m is not self.S:
            m.flags = code if m.w[0] > 0 else 128

    def bind(self, current):
        m = self.current_mixer() if current else self.next_mixer()
        m.clip = self.states[self.cur if current else self.nxt].clip

    # -- state update --
    def advance(self, st, is_current, rebase, dt, speed, first, slot):
        m = self.current_mixer() if is_current else self.next_mixer()
        m.w = [1.0, 0.0]  # the one leaf, weight 1 (the tree's duration is the clip's, 1)
        motion = 1.0
        mult = 1.0
        if st.speed_param != 0:
            v = self.value(st.speed_param, (1,))
            if v is not None:
                mult = v
        sp = abs(st.speed) * mult * speed
        D = INF if sp == 0 else motion / abs(sp)
        adv = sp * dt / motion
        T = self.cur_t if is_current else self.nxt_t
        if self.goto and self.req['state'] == 0:
            mm = self.req['offset'] / D + self.req['norm']
            T = mm - adv
            self.goto = False
            self.req['offset'] = 0.0
        elif rebase:
            mm = self.req['offset'] / D + self.nxt_t
            T = mm - adv
            self.req['offset'] = 0.0
        else:
            mm = T + adv
        code = 0x18 | (1 if first == 1 else 4)
        if m.clip >= 0:
            if (m.flags & 0x80) and m.w[0] > 0:
                m.flags = code
            m.time = mm
        m.w[1] = 0.0 if (m.w[0] > 0 or st.write_defaults) else 1.0
        if slot[0] & 0x80:
            slot[0] = code
        if is_current:
            self.cur_t, self.cur_d = mm, D
        else:
            self.nxt_t, self.nxt_d = mm, D

    def resolve(self, d):
        seen = []
        while True:
            if d == 0xFFFFFFFF:
                return 0
            if d < 30000:
                return d if d < len(self.states) else 0
            if d in seen:
                return 0  # a looping chain: every selector is followed at most once
            seen.append(d)
            sel = self.selectors[d - 30000]
            self.ttype |= 2 if sel.entry else 4
            self.messages.append((sel.path, 32 if sel.entry else 64))
            for dest, conds in sel.trans:
                if all(self.condition(c) for c in conds):
                    self.consume(conds)
                    d = dest
                    break
            else:
                return 0

    def passes(self, t, time, prev):
        passed = len(t.conds) > 0
        over = 0.0
        if t.exit is not None:
            passed = False
            e = t.exit
            if e <= 1:
                ip, inn = math.trunc(prev), math.trunc(time)
                if prev - ip < e <= time - ip:
                    passed, over = True, time - ip - e
                elif ip != inn and prev - inn < e <= time - inn:
                    passed, over = True, time - inn - e
            elif prev < e <= time:
                passed, over = True, time - e
        if passed:
            for c in t.conds:
                if not self.condition(c):
                    return False, over
        return passed, over

    def try_list(self, lst, count, time, prev, src):
        over = 0.0
        for i, t in enumerate(lst[:count]):
            ok, over = self.passes(t, time, prev)
            if ok and (t.self_ or self.in_t or self.cur != t.dest):
                self.consume(t.conds)
                self.in_t, self.ttype = True, 1
                self.nxt = self.resolve(t.dest)
                self.tidx, self.tsrc = i, src
                self.t_dur, self.t_time, self.t_off = t.dur, 0.0, t.offset
                self.t_start = t.exit if t.exit is not None else time
                self.goto, self.fixed = True, t.fixed
                d = 0.0 if self.cur_d == INF else self.cur_d
                self.req.update(state=0, norm=t.offset, offset=d * over)
                return True, over
        return False, over

    def active(self):
        if self.tidx < 0:
            return None
        lst = self.anys if self.tsrc == -1 else self.states[self.tsrc].trans
        return lst[self.tidx] if self.tidx < len(lst) else None

    def clean_after(self):
        a, b, s = self.slots
        if self.interrupted:
            self.slots = [b, s, a]
        else:
            self.slots = [b, a, s]
            a.w[0] = 0.0
            a.clip = -1
        self.sw[1] = self.sw[2] = 0.0
        self.clean = self.interrupted = False

    def update(self, dt, speed=1.0, first=1):
        out = dict(cur_ev=128, next_ev=128, interrupted=0)
        self.set_flags(128, 0)
        self.set_flags(128, 1)
        sd = speed * dt
        if self.clean:
            self.clean_after()
        cm = self.current_mixer()
        if not self.interrupted and not (cm.w[0] != 0 or cm.w[1] != 0):
            self.bind(True)
        self.sw[0], self.sw[1] = 1.0, 0.0
        old = self.cur_t
        cur_slot = [out['cur_ev']]
        if not self.interrupted:
            self.advance(self.states[self.cur], True, False, dt, speed, first, cur_slot)
        out['cur_ev'] = cur_slot[0]
        was = self.in_t
        taken = False
        if self.goto:
            idx = next((i for i, s in enumerate(self.states) if s.name == self.req['state']), None)
            if idx is not None:
                self.goto = False
                self.in_t = self.dynamic = True
                self.nxt, self.tidx, self.tsrc = idx, -1, -1
                self.t_dur, self.t_off, self.t_time = self.req['dur'], self.req['norm'], self.req['ttime']
                self.t_start, self.fixed = self.cur_t, self.req['fixed']
                self.nxt_t = self.req['norm'] + self.t_time
                out['interrupted'] = int(was)
                out['next_ev'] = 25
                taken = True
        A = self.active()
        if A is not None:
            P = {1: 2, 2: 2, 3: 3, 4: 3}.get(A.source, 0)
            role = None if self.tsrc == -1 else ('cur' if self.tsrc == self.cur else 'next')
            if role is None:
                F = 0
            else:
                F = {1: 1 if role == 'cur' else None, 2: 1 if role == 'next' else None,
                     3: 1 if role == 'cur' else 2, 4: 1 if role == 'next' else 2}.get(A.source)
        else:
            P, role, F = 2, None, 0
        over = 0.0
        pass_taken = False
        j = 0
        while j < P and not taken and not self.dynamic:
            if j == 0:
                which = 'any'
            elif A is None:
                which = 'cur'
            else:
                order = {1: ['cur'], 2: ['next'], 3: ['cur', 'next'], 4: ['next', 'cur']}[A.source]
                which = order[j - 1]
            lst = self.anys if which == 'any' else self.states[self.cur if which == 'cur' else self.nxt].trans
            count = len(lst)
            if was and A is not None and A.ordered and F is not None:
                if j > F:
                    count = 0
                elif j == F and role != 'next':
                    count = self.tidx
            if which == 'next':
                time, prev = self.nxt_t, self.nxt_t - sd / self.nxt_d
            else:
                time, prev = self.cur_t, old
            src = -1 if which == 'any' else (self.cur if which == 'cur' else self.nxt)
            taken, over = self.try_list(lst, count, time, prev, src)
            if taken:
                out['next_ev'] = 25
            pass_taken = taken
            out['interrupted'] = int(taken and was)
            j += 1
        if out['interrupted']:
            if not self.interrupted:
                a, b, s = self.slots
                self.slots = [s, b, a]
            self.interrupted = True
        if self.in_t:
            next_slot = [out['next_ev']]
            if taken:
                self.bind(False)
            run = self.active()
            fixed = self.fixed or (run is not None and run.fixed)
            scale = 1.0 if fixed else (self.cur_d if self.cur_d != 0 else 1.0)
            adv = 0.0 if pass_taken else sd / scale
            f = self.cur_d if fixed and self.cur_d != INF else 1.0
            step = 1.0 if self.t_dur == 0 else (f * over + adv) / self.t_dur
            self.t_time += step
            w = min(max(self.t_time, 0.0), 1.0)
            self.advance(self.states[self.nxt], False, self.dynamic and taken, dt, speed, first, next_slot)
            out['next_ev'] = next_slot[0]
            if taken:
                self.set_flags(25, 1)
            nm = self.next_mixer()
            next_motion = nm.w[0] != 0 or nm.w[1] != 0
            cm = self.current_mixer()
            cur_motion = not self.interrupted and (cm.w[0] != 0 or cm.w[1] != 0)
            g = w
            if self.interrupted or cur_motion:
                if not next_motion:
                    g = 0.0
            elif next_motion:
                g = 1.0
            self.sw[1], self.sw[0] = g, 1.0 - g
            if self.t_time >= 1:
                self.exit, out['cur_ev'] = self.cur, 26
                self.set_flags(26, 0)
                self.t_time = 0.0
                self.cur, self.tidx, self.tsrc = self.nxt, -1, -1
                self.cur_t, self.t_off, self.cur_d = self.nxt_t, 0.0, self.nxt_d
                self.in_t = self.dynamic = False
                self.clean = True
        for pid in self.consumed:
            self.params[pid][1] = False
        self.consumed = set()
        return out


def fmt(v):
    if isinstance(v, bool):
        return '1' if v else '0'
    if isinstance(v, int):
        return str(v)
    return 'inf' if v == INF else '%.7g' % v


def emit(name, m, frames):
    print('scenario', name)
    for pid, (t, v) in sorted(m.params.items()):
        print('param', pid, t, fmt(v))
    for s in m.states:
        print('state', s.name, s.clip, fmt(s.speed), s.speed_param, int(s.write_defaults))
    def trans(src, t):
        ex = t.exit is not None
        conds = ' '.join('%d %d %s' % (c.mode, c.pid, fmt(c.thr)) for c in t.conds)
        print('trans', src, t.dest, int(ex), fmt(t.exit if ex else 0.0), fmt(t.dur), fmt(t.offset), int(t.fixed), t.source,
              int(t.ordered), int(t.self_), conds)
    for i, s in enumerate(m.states):
        for t in s.trans:
            trans(i, t)
    for t in m.anys:
        trans(-1, t)
    for s in m.selectors:
        print('selector', s.path, int(s.entry))
        for dest, conds in s.trans:
            print('strans', dest, ' '.join('%d %d %s' % (c.mode, c.pid, fmt(c.thr)) for c in conds))
    print('default', m.cur)
    for k, f in enumerate(frames):
        dt = f.get('dt', 0.1)
        sets = f.get('set', {})
        for pid, v in sets.items():
            m.params[pid][1] = v
        req = f.get('request')
        if req is not None:
            m.goto = True
            m.req.update(req)
        out = m.update(dt, first=1 if k == 0 else 2)
        line = ['frame', fmt(dt)]
        for pid, v in sets.items():
            line += ['set', str(pid), fmt(float(v))]
        if req is not None:
            line += ['request', str(req['state']), fmt(req['norm']), fmt(req['dur']), fmt(req.get('ttime', 0.0)), fmt(req['offset']),
                     fmt(req['fixed'])]
        print(' '.join(line))
        labels = {'A': 0, 'B': 1, 'S': 2}
        cm, nm = m.current_mixer(), m.next_mixer()
        expect = [m.cur, m.nxt, m.in_t, m.t_time, m.cur_t, m.nxt_t, m.cur_d, m.nxt_d] + m.sw + [labels[x.label] for x in m.slots]
        expect += [cm.w[0], nm.w[0], cm.clip, nm.clip, cm.time, nm.time, cm.flags, nm.flags]
        expect += [out['cur_ev'], out['next_ev'], out['interrupted'], m.interrupted]
        expect += [int(bool(v)) for pid, (t, v) in sorted(m.params.items()) if t in (4, 9)]
        print('expect', ' '.join(fmt(v) for v in expect))
    print('messages', ' '.join('%d:%d' % mm for mm in m.messages))
    print('end')


IDLE, MOVE = 1001, 1002
SPEED, GO = 2001, 2002


def demo(frames, speed_default=1.0, move_duration=0.1):
    idle = State(IDLE, 0, trans=[Trans(1, exit=0.75, dur=0.25)])
    move = State(MOVE, 1, speed_param=SPEED, trans=[Trans(0, conds=[Cond(1, GO)], dur=move_duration)])
    return Machine([idle, move], [], [], {SPEED: [1, speed_default], GO: [9, False]})


def main():
    # The demo controller: exit time with overshoot (0.07 steps), the cross-fade, the trigger.
    frames = [dict(dt=0.07) for _ in range(24)]
    frames[18]['set'] = {GO: True}
    emit('demo', demo(frames), frames)
    # A trigger set while no transition tests it stays set; one consumed by the taken transition does not.
    frames = [dict(dt=0.093) for _ in range(4)]
    frames[1]['set'] = {GO: True}
    emit('trigger_waits', demo(frames), frames)
    # Speed multiplier 0: the Move state does not advance (duration +inf).
    frames = [dict(dt=0.093) for _ in range(14)]
    frames[10]['set'] = {SPEED: 0.0}
    emit('speed_zero', demo(frames), frames)
    # A transition of duration 0 completes in the frame it starts.
    frames = [dict(dt=0.093) for _ in range(14)]
    frames[11]['set'] = {GO: True}
    emit('duration_zero', demo(frames, move_duration=0.0), frames)
    # Play and CrossFade requests: normalised, fixed time, an unknown state (stays pending), a
    # request during a transition.
    for name, k, req in [('play', 2, dict(state=MOVE, norm=0.4, dur=0.0, ttime=0.0, offset=0.0, fixed=False)),
                         ('crossfade', 2, dict(state=MOVE, norm=0.0, dur=0.3, ttime=0.0, offset=0.0, fixed=False)),
                         ('crossfade_fixed', 2, dict(state=MOVE, norm=0.0, dur=0.2, ttime=0.0, offset=0.15, fixed=True)),
                         ('unknown_state', 2, dict(state=4242, norm=0.0, dur=0.0, ttime=0.0, offset=0.0, fixed=False)),
                         ('request_in_transition', 9, dict(state=IDLE, norm=0.5, dur=0.2, ttime=0.0, offset=0.0, fixed=False))]:
        frames = [dict(dt=0.093) for _ in range(12)]
        frames[k]['request'] = req
        emit(name, demo(frames), frames)
    # Interruption: A -> B by exit time 0.5 (duration 0.5); A's list: A->C (bool 1, ranked before),
    # A->B, A->E (bool 3, ranked after); B's list: B->D (bool 2); any state -> F (trigger 4) when
    # set. Each source 0..4, ordered and not, with bools raised mid-transition.
    A_, B_, C_, D_, E_, F_ = 11, 12, 13, 14, 15, 16
    for source in range(5):
        for ordered in (True, False):
            for raised in ([3001], [3002], [3003], [3001, 3002], [3004]):
                sa = State(A_, 0, trans=[Trans(2, conds=[Cond(1, 3001)], dur=0.5),
                                         Trans(1, exit=0.5, dur=0.5, source=source, ordered=ordered),
                                         Trans(4, conds=[Cond(1, 3003)], dur=0.5)])
                sb = State(B_, 1, trans=[Trans(3, conds=[Cond(1, 3002)], dur=0.5)])
                states = [sa, sb, State(C_, 2), State(D_, 3), State(E_, 4), State(F_, 5)]
                anys = [Trans(5, conds=[Cond(1, 3004)], dur=0.4)]
                params = {3001: [4, False], 3002: [4, False], 3003: [4, False], 3004: [9, False]}
                m = Machine(states, anys, [], params)
                frames = [dict(dt=0.093) for _ in range(16)]
                frames[7]['set'] = {p: True for p in raised}
                emit('interrupt_s%d_o%d_%s' % (source, int(ordered), '_'.join(map(str, raised))), m, frames)
    # Selectors: an any-state transition to an entry selector that picks by an int; its second
    # transition goes to an exit selector that falls back to its unconditioned transition; a
    # selector chain that loops resolves to state 0.
    X, Y, Z = 21, 22, 23
    for name, value in [('selector_x', 1), ('selector_chain', 2), ('selector_loop', 3), ('selector_none', 9)]:
        states = [State(X, 0), State(Y, 1), State(Z, 2)]
        anys = [Trans(30000, conds=[Cond(1, 4001)], dur=0.2)]
        selectors = [Selector(777, True, [(0, [Cond(6, 4002, 1.0)]), (30001, [Cond(6, 4002, 2.0)]), (30002, [Cond(6, 4002, 3.0)])]),
                     Selector(778, False, [(1, [Cond(3, 4002, 5.0)]), (2, [])]),
                     Selector(779, True, [(30002, [])])]
        m = Machine(states, anys, selectors, {4001: [9, False], 4002: [3, value]})
        frames = [dict(dt=0.093) for _ in range(6)]
        frames[1]['set'] = {4001: True}
        emit(name, m, frames)


main()
